/*
 * Implements the client's transport. create builds the shared instance that every request needs,
 * because each callback captures shared_from_this. routeOr chooses between a probed service
 * address and the device service. The three send layers sit on SignedRequest: send returns the
 * reply's root element, sendRaw returns the status and UTF-8 text without judging them, and
 * sendAction builds on sendRaw to turn a reply into success or a SOAP error. getDeviceInformation
 * always goes to the device service address given at construction.
 */
#include "Onvif/OnvifClient.h"

#include "Onvif/SignedRequest.h"

#include <QStringDecoder>

// The constructor is private, so instances exist only inside a shared_ptr, which shared_from_this
// in the send methods requires. std::make_shared cannot reach a private constructor, hence the
// explicit new.
std::shared_ptr<OnvifClient> OnvifClient::create(const QUrl& serviceURL, const QString& username,
                                                 const QString& password, const OnvifCapabilities& capabilities)
{
    return std::shared_ptr<OnvifClient>(new OnvifClient(serviceURL, username, password, capabilities));
}

OnvifClient::OnvifClient(const QUrl& serviceURL, const QString& username, const QString& password,
                         const OnvifCapabilities& capabilities)
    : m_serviceURL(serviceURL), m_username(username), m_password(password), m_capabilities(capabilities)
{
}

// Accepts only a strict-mode parse with an http or https scheme in any letter case (an "HTTP"
// scheme passes after lowering) and a non-empty host. A relative path fails on its empty host and
// falls back to the device service.
QUrl OnvifClient::routeOr(const std::optional<QString>& address) const
{
    if (address) {
        const QUrl url(*address, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            && !url.host().isEmpty())
            return url;
    }
    return m_serviceURL;
}

QUrl OnvifClient::mediaURL() const
{
    return routeOr(m_capabilities.mediaServiceURL());
}

QUrl OnvifClient::ptzURL() const
{
    return routeOr(m_capabilities.ptzServiceURL());
}

// The captured self keeps the client alive until the callback runs. On success the callback gets
// the reply's root element; on failure it gets the error unchanged.
void OnvifClient::send(const QString& body, const QUrl& to, const QString& action, Callback<MiniXML::Element> done)
{
    SignedRequest::send(to, OnvifRequests::envelope(body), {m_username, m_password}, action, m_timeout,
                        [self = shared_from_this(), done = std::move(done)](SOAPClient::Result<SOAPClient::Reply> reply) {
                            if (!reply.ok())
                                done(reply.error());
                            else
                                done(std::move(reply.value().root));
                        });
}

// Takes its own timeout, unlike send, which uses m_timeout. Any HTTP status counts as an answer
// here, and the caller judges it. A body that is not valid UTF-8 yields empty text while the
// status is kept.
void OnvifClient::sendRaw(const QString& body, const QUrl& to, const QString& action, std::chrono::milliseconds timeout,
                          Callback<RawAnswer> done)
{
    SignedRequest::post(to, OnvifRequests::envelope(body), {m_username, m_password}, action, timeout,
                        [self = shared_from_this(), done = std::move(done)](SOAPClient::Result<SOAPClient::HTTPReply> reply) {
                            if (!reply.ok()) {
                                done(reply.error());
                                return;
                            }
                            QStringDecoder utf8(QStringDecoder::Utf8);
                            QString text = utf8.decode(reply.value().body);
                            if (utf8.hasError())
                                text.clear();
                            done(RawAnswer{reply.value().status, text});
                        });
}

// Checks run in order: a transport error first, then a non-2xx status, then a 2xx body that still
// carries a fault. For a non-2xx status, a fault parsed from the body is used, and otherwise the
// message is "SOAP HTTP <status>" (for example "SOAP HTTP 500"). A 2xx body that was not UTF-8
// arrives as empty text; faultReason returns nullopt for it, so it counts as success.
void OnvifClient::sendAction(const QString& body, const QUrl& to, const QString& action, Callback<Done> done)
{
    sendRaw(body, to, action, m_timeout, [done = std::move(done)](SOAPClient::Result<RawAnswer> answer) {
        if (!answer.ok()) {
            done(answer.error());
            return;
        }
        const int status = answer.value().status;
        if (status < 200 || status > 299) {
            if (std::optional<SOAPClient::SOAPError> fault =
                    SOAPClient::faultInErrorReply(status, answer.value().text.toUtf8())) {
                done(std::move(*fault));
                return;
            }
            done(SOAPClient::SOAPError{QStringLiteral("SOAP HTTP ") + QString::number(status)});
            return;
        }
        if (const std::optional<QString> reason = faultReason(answer.value().text)) {
            done(SOAPClient::SOAPError{QStringLiteral("SOAP Fault: ") + *reason});
            return;
        }
        done(Done{});
    });
}

std::optional<QString> OnvifClient::faultReason(QStringView text)
{
    return OnvifRequests::faultReason(text);
}

void OnvifClient::getDeviceInformation(Callback<QMap<QString, QString>> done)
{
    query<QMap<QString, QString>>(OnvifRequests::getDeviceInformation(), m_serviceURL,
                                  OnvifRequests::deviceAction("GetDeviceInformation"),
                                  OnvifRequests::readDeviceInformation, std::move(done));
}
