/*
 * Adapts the Http::send helper to gateway calls and turns its reply into the transport's own
 * Answer. send copies the caller's QNetworkRequest into an Http::Request and adds the verb, body,
 * size cap, deadline and a redirect filter. That filter compares each redirect target with the
 * origin given at construction, which is the only state the transport keeps. The reply then
 * becomes a status and body, or, when no status arrived, a failure text from describe.
 */
#include "Backend/GatewayTransport.h"

#include "Backend/GatewayWire.h"
#include "Log/Redaction.h"
#include "Log/HttpExchange.h"

GatewayTransport::GatewayTransport(QUrl origin, QObject* parent)
    : QObject(parent)
    , m_origin(std::move(origin))
{
}

QString GatewayTransport::describe(QNetworkReply::NetworkError error, const QString& errorString, bool timedOut)
{
    // Checked first, so a reply that hit our deadline reports a time-out whatever error code it
    // carries.
    if (timedOut)
        return QStringLiteral("请求超时");
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("网关没在监听（确认容器/进程已启动）");
    case QNetworkReply::TimeoutError: return QStringLiteral("请求超时");
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::BackgroundRequestNotAllowedError: return QStringLiteral("网络不可用");
    default: break;
    }
    // Qt reports an unreachable network or host only in its text.
    if (errorString.contains(QLatin1String("unreachable"), Qt::CaseInsensitive) ||
        errorString.contains(QLatin1String("No route"), Qt::CaseInsensitive))
        return QStringLiteral("网络不可用");
    // Any other error keeps Qt's wording, but a token query item is masked in case the text quotes
    // the request address.
    return Redaction::maskQueryToken(errorString);
}

void GatewayTransport::send(QNetworkRequest request, const QByteArray& verb, const QByteArray& body,
                            std::chrono::milliseconds timeout, QObject* context, Done done)
{
    Http::Request http = Http::Request::from(request);
    http.method = verb;
    http.body = body;
    http.maxBodyBytes = kMaxBodyBytes;
    http.timeout = timeout;
    http.maxRedirects = Http::kDefaultMaxRedirects;
    // The bearer header must never leave the gateway's origin: a redirect elsewhere is the answer.
    http.redirectAllowed = [origin = m_origin](const QUrl&, const QUrl& target) {
        return GatewayWire::sameOrigin(origin, target);
    };
    // Replies go to context when one is given, else to the transport itself.
    Http::send(std::move(http), context ? context : this, [done = std::move(done)](Http::Answer reply) {
        Answer answer;
        if (reply.failure == Http::Failure::TooLarge) {
            // kMaxBodyBytes >> 20 turns bytes into megabytes: 8388608 >> 20 = 8.
            answer.failure = QStringLiteral("响应超过 %1 MB 上限").arg(kMaxBodyBytes >> 20);
            return done(std::move(answer));
        }
        // A status that arrived counts before a later failure, with what came of its body.
        if (reply.answered()) {
            answer.status = reply.status;
            answer.body = std::move(reply.body);
            return done(std::move(answer));
        }
        // Reached only when no status arrived, so failure is set exactly when status stays 0.
        answer.failure = describe(reply.error, reply.errorText, reply.failure == Http::Failure::TimedOut);
        done(std::move(answer));
    });
}
