#include "Onvif/SignedRequest.h"

#include "Onvif/CameraClock.h"
#include "Onvif/OnvifClientRequests.h"
#include "Onvif/WSSecurity.h"

#include <QTimer>

namespace SignedRequest {

namespace {

bool refusedAsNotAuthorized(const SOAPClient::HTTPReply& reply)
{
    const SOAPClient::Result<MiniXML::Element> judged = SOAPClient::readReply(reply.status, reply.body);
    return !judged.ok() && judged.error().subcode.section(u':', -1) == QLatin1String("NotAuthorized");
}

SOAPClient::Exchange postSigned(const QUrl& url, const QString& envelope, const Credentials& credentials,
                                const QString& action, std::chrono::milliseconds timeout,
                                SOAPClient::Callback<SOAPClient::HTTPReply> done)
{
    const WSSecurity::Token token =
        WSSecurity::token(credentials.username, credentials.password, CameraClock::cameraNow(url));
    const SOAPClient::Result<QString> body = SOAPClient::buildBody(envelope, token);
    if (!body.ok()) {
        SOAPClient::Exchange none;
        QTimer::singleShot(0, [done = std::move(done), error = body.error()] { done(error); });
        return none;
    }
    return SOAPClient::sendRequest(SOAPClient::makeRequest(url, action), body.value().toUtf8(), timeout,
                                   [url, done = std::move(done)](SOAPClient::Result<SOAPClient::HTTPReply> reply) {
                                       if (reply.ok() && refusedAsNotAuthorized(reply.value()))
                                           CameraClock::refused(url);
                                       else if (reply.ok())
                                           CameraClock::accepted(url);
                                       done(std::move(reply));
                                   });
}

// Reads the camera's clock. Only a camera that does not answer fails the request; one
// that answers without a readable time is taken to keep ours.
SOAPClient::Exchange readClock(const QUrl& url, std::chrono::milliseconds timeout,
                               std::function<void(std::optional<SOAPClient::SOAPError>)> done)
{
    const QString action = OnvifRequests::deviceAction("GetSystemDateAndTime");
    return SOAPClient::sendRequest(
        SOAPClient::makeRequest(CameraClock::deviceServiceOf(url), action), systemDateAndTimeEnvelope().toUtf8(),
        timeout, [url, done = std::move(done)](SOAPClient::Result<SOAPClient::HTTPReply> reply) {
            if (!reply.ok())
                return done(reply.error());
            const SOAPClient::Result<MiniXML::Element> root =
                SOAPClient::readReply(reply.value().status, reply.value().body);
            const std::optional<QDateTime> cameraTime =
                root.ok() ? CameraClock::readSystemDateAndTime(root.value()) : std::nullopt;
            CameraClock::record(url, cameraTime ? QDateTime::currentDateTimeUtc().secsTo(*cameraTime) : 0);
            done(std::nullopt);
        });
}

}  // namespace

QString systemDateAndTimeEnvelope()
{
    return OnvifRequests::envelope(QStringLiteral("<tds:GetSystemDateAndTime/>"));
}

SOAPClient::Exchange post(const QUrl& url, const QString& envelope, const Credentials& credentials,
                          const QString& action, std::chrono::milliseconds timeout,
                          SOAPClient::Callback<SOAPClient::HTTPReply> done)
{
    if (credentials.username.isEmpty())
        return SOAPClient::sendRequest(SOAPClient::makeRequest(url, action), envelope.toUtf8(), timeout,
                                       std::move(done));
    const std::optional<CameraClock::Reading> clock = CameraClock::reading(url);
    if (clock && !clock->stale)
        return postSigned(url, envelope, credentials, action, timeout, std::move(done));
    SOAPClient::Exchange handle = SOAPClient::Exchange::chain();
    handle.follow(readClock(url, timeout,
                            [=, done = std::move(done)](std::optional<SOAPClient::SOAPError> failure) mutable {
                                if (failure)
                                    return done(std::move(*failure));
                                handle.follow(postSigned(url, envelope, credentials, action, timeout,
                                                         std::move(done)));
                            }));
    return handle;
}

SOAPClient::Exchange send(const QUrl& url, const QString& envelope, const Credentials& credentials,
                          const QString& action, std::chrono::milliseconds timeout,
                          SOAPClient::Callback<SOAPClient::Reply> done)
{
    return post(url, envelope, credentials, action, timeout,
                [done = std::move(done)](SOAPClient::Result<SOAPClient::HTTPReply> answer) {
                    done(SOAPClient::replyOf(std::move(answer)));
                });
}

}  // namespace SignedRequest
