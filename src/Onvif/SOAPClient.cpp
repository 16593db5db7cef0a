/*
 * Sends SOAP 1.2 requests over HTTP POST and turns each answer into an XML tree or one SOAPError.
 * send builds the body with buildBody, posts it through sendRequest, and judges the answer with
 * replyOf, which relies on readReply and the fault readers. Exchange is a shared handle to the
 * request under way. A chain handle is pointed at each request of a multi-step exchange in turn
 * through follow, and remembers an abort so that later steps are ended too.
 */
#include "Onvif/SOAPClient.h"

#include "Log/NetDiagnosis.h"

#include <QTimer>

#include <memory>

namespace SOAPClient {

namespace {

// Failures found before anything is sent still reach the caller from the event loop.
template <typename T>
void failLater(Callback<T> done, SOAPError error)
{
    // A zero-delay singleShot queues done on the event loop. The caller therefore has the returned
    // handle before done runs, just as it would for a request that was actually sent.
    QTimer::singleShot(0, [done = std::move(done), error = std::move(error)] { done(error); });
}

QString transportFailure(const QString& host, const QString& hint)
{
    return QStringLiteral("ONVIF 请求失败（") + host + QStringLiteral("）：") + hint;
}

}  // namespace

Exchange::Exchange(Http::Exchange request) : m_state(std::make_shared<State>(State{std::move(request)})) {}

// The handle starts with a default request. Its aborted flag is what lets an abort reach the
// requests handed over later.
Exchange Exchange::chain()
{
    Exchange handle;
    handle.m_state = std::make_shared<State>();
    return handle;
}

void Exchange::abort()
{
    if (!m_state)
        return;
    // The flag is set before the current request is aborted, so follow() also aborts any request
    // handed over afterwards, such as one started from the first request's callback.
    m_state->aborted = true;
    m_state->request.abort();
}

void Exchange::follow(const Exchange& next)
{
    if (!m_state || !next.m_state)
        return;
    // An empty next, such as a step that failed before sending, leaves the current request in
    // place.
    m_state->request = next.m_state->request;
    if (m_state->aborted)
        abort();
}

Result<QString> buildBody(const QString& envelope, const std::optional<WSSecurity::Token>& auth)
{
    if (!auth)
        return envelope;
    // The header is inserted where the Envelope's content starts, which makes it the envelope's
    // first child.
    const std::optional<qsizetype> at = WSSecurity::envelopeContentStart(envelope);
    if (!at)
        return SOAPError{QStringLiteral("SOAP 报文结构异常：找不到 <soap:Envelope>，无法注入认证头")};
    return envelope.left(*at) + QStringLiteral("<soap:Header>") + WSSecurity::securityElement(*auth)
        + QStringLiteral("</soap:Header>") + envelope.mid(*at);
}

std::optional<SOAPError> faultIn(const MiniXML::Element& root)
{
    const MiniXML::Element* fault = MiniXML::first(root, QStringLiteral("Fault"));
    if (!fault)
        return std::nullopt;
    const MiniXML::Element* reason = MiniXML::first(*fault, QStringLiteral("Reason"));
    const MiniXML::Element* text = reason ? MiniXML::first(*reason, QStringLiteral("Text")) : nullptr;
    const MiniXML::Element* subcode = MiniXML::first(*fault, QStringLiteral("Subcode"));
    // Example: a Fault with Reason/Text "Sender not authorized" and Subcode Value
    // "ter:NotAuthorized" gives the message "SOAP Fault: Sender not authorized" and the subcode
    // "ter:NotAuthorized".
    return SOAPError{QStringLiteral("SOAP Fault: ") + (text ? text->text : QStringLiteral("未知错误")),
                     subcode ? MiniXML::firstText(*subcode, QStringLiteral("Value")) : QString()};
}

std::optional<SOAPError> faultInErrorReply(int status, const QByteArray& body)
{
    // Statuses below 300 include 0 for an answer that was not HTTP, and an empty body cannot hold
    // a Fault. The root must be an Envelope, so an error page that is not SOAP is never searched
    // for a Fault.
    if (status < 300 || body.isEmpty())
        return std::nullopt;
    const std::optional<MiniXML::Element> root = MiniXML::parse(body);
    if (!root || root->name != QLatin1String("Envelope"))
        return std::nullopt;
    return faultIn(*root);
}

Result<MiniXML::Element> readReply(int status, const QByteArray& body)
{
    // Every status except 200 is an error, including other 2xx codes such as 204. A 500 carrying a
    // Fault is reported as that fault, while a 404 with a page that is not SOAP becomes "SOAP HTTP
    // 404".
    if (status != 200) {
        if (std::optional<SOAPError> fault = faultInErrorReply(status, body))
            return std::move(*fault);
        return SOAPError{QStringLiteral("SOAP HTTP ") + QString::number(status)};
    }
    std::optional<MiniXML::Element> root = MiniXML::parse(body);
    if (!root)
        return SOAPError{QStringLiteral("SOAP 响应 XML 解析失败")};
    // A 200 answer that holds a Fault still fails.
    if (std::optional<SOAPError> fault = faultIn(*root))
        return std::move(*fault);
    return std::move(*root);
}

QNetworkRequest makeRequest(const QUrl& url, const QString& action)
{
    QNetworkRequest request(url);
    // SOAP 1.2 carries the action as a parameter of the content type, not in a separate header.
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/soap+xml; charset=utf-8; action=\"") + action + u'"');
    return request;
}

Exchange send(const QUrl& url, const QString& body, const std::optional<WSSecurity::Token>& auth,
              const QString& action, std::chrono::milliseconds timeout, Callback<Reply> done)
{
    Result<QString> finalBody = buildBody(body, auth);
    if (!finalBody.ok()) {
        // When the body cannot be built, the caller gets an empty handle, whose abort does
        // nothing, and done still runs later.
        failLater<Reply>(std::move(done), finalBody.error());
        return {};
    }
    return sendRequest(makeRequest(url, action), finalBody.value().toUtf8(), timeout,
                       [done = std::move(done)](Result<HTTPReply> answer) { done(replyOf(std::move(answer))); });
}

Result<Reply> replyOf(Result<HTTPReply> answer)
{
    if (!answer.ok())
        return answer.error();
    Result<MiniXML::Element> root = readReply(answer.value().status, answer.value().body);
    if (!root.ok())
        return root.error();
    // The status here is always 200, because readReply accepts no other.
    return Reply{200, std::move(root.value())};
}

Exchange sendRequest(const QNetworkRequest& request, const QByteArray& body, std::chrono::milliseconds timeout,
                     Callback<HTTPReply> done)
{
    // "?" takes the place of the host in messages when the URL has none.
    const QString host = request.url().host().isEmpty() ? QStringLiteral("?") : request.url().host();
    Http::Request http = Http::Request::from(request);
    http.method = QByteArrayLiteral("POST");
    http.body = body;
    http.maxBodyBytes = kMaxReplyBytes;
    http.timeout = timeout;
    return Exchange(Http::send(std::move(http), nullptr, [host, done = std::move(done)](Http::Answer answer) {
        // TooLarge is checked before answered(), so an answer over the cap becomes an error rather
        // than a cut body. kMaxReplyBytes >> 20 gives the 8 in "8 MB".
        if (answer.failure == Http::Failure::TooLarge)
            return done(SOAPError{transportFailure(host, QStringLiteral("响应超过 %1 MB 上限").arg(kMaxReplyBytes >> 20))});
        // An answer whose body was cut short is still the camera's answer.
        if (answer.answered())
            return done(HTTPReply{answer.status, std::move(answer.body)});
        // Every remaining case got no answer, and NetDiagnosis turns the network error into the
        // hint.
        done(SOAPError{transportFailure(host, NetDiagnosis::forURLSession(answer.error, answer.errorText, host))});
    }));
}

}  // namespace SOAPClient
