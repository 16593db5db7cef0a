#include "Backend/GatewayTransport.h"

#include "Backend/GatewayWire.h"
#include "Log/Redaction.h"
#include "Log/ReplyBody.h"

#include <QNetworkProxy>
#include <QTimer>

GatewayTransport::GatewayTransport(QUrl origin, QObject* parent)
    : QObject(parent)
    , m_origin(std::move(origin))
{
    m_manager.setProxy(QNetworkProxy::NoProxy);
    m_manager.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

QString GatewayTransport::describe(QNetworkReply::NetworkError error, const QString& errorString, bool timedOut)
{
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
    return Redaction::maskQueryToken(errorString);
}

void GatewayTransport::send(QNetworkRequest request, const QByteArray& verb, const QByteArray& body,
                            std::chrono::milliseconds timeout, QObject* context, Done done)
{
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply* reply = m_manager.sendCustomRequest(request, verb, body);

    struct State {
        bool timedOut = false;
    };
    auto state = std::make_shared<State>();
    const std::shared_ptr<ReplyBody> gathered = ReplyBody::gather(reply, kMaxBodyBytes);

    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5 % early
    connect(timer, &QTimer::timeout, reply, [reply, state] {
        state->timedOut = true;
        reply->abort();
    });
    timer->start(timeout);

    connect(reply, &QNetworkReply::redirected, reply, [this, reply](const QUrl& target) {
        // The bearer header must never leave the gateway's origin.
        if (GatewayWire::sameOrigin(m_origin, reply->url().resolved(target)))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, reply,
            [reply, state, gathered, guard = QPointer<QObject>(context), hasContext = context != nullptr,
             done = std::move(done)] {
                reply->deleteLater();
                if (hasContext && !guard)
                    return;
                Answer answer;
                if (gathered->tooLarge()) {
                    answer.failure = QStringLiteral("响应超过 %1 MB 上限").arg(kMaxBodyBytes >> 20);
                    return done(std::move(answer));
                }
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                // A status that arrived counts before any reply error, except our own time-out,
                // which cuts the body short.
                if (status.isValid() && !state->timedOut) {
                    answer.status = status.toInt();
                    answer.body = gathered->take(reply);
                    return done(std::move(answer));
                }
                answer.failure = describe(reply->error(), reply->errorString(), state->timedOut);
                done(std::move(answer));
            });
}
