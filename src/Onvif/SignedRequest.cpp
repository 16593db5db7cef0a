/*
 * Posts SOAP requests signed with a WS-Security token whose time is the camera's time, as
 * CameraClock records it for each URL. post sends unsigned when there is no username, signs at
 * once when a fresh clock reading exists, and otherwise reads the camera's clock first. After a
 * NotAuthorized fault, postSigned may read the clock again and resend once. Each multi-step path
 * returns a chain handle that follow() points at whichever request is current, so the caller's
 * abort also reaches the clock read and the resend.
 */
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
    // Only a Fault whose subcode ends in NotAuthorized counts: both "ter:NotAuthorized" and a bare
    // "NotAuthorized" match. A 401 without a Fault envelope has an empty subcode and does not
    // match.
    return !judged.ok() && judged.error().subcode.section(u':', -1) == QLatin1String("NotAuthorized");
}

// Reads the camera's clock. Only a camera that does not answer fails; one that answers
// without a readable time is taken to keep ours.
SOAPClient::Exchange readClock(const QUrl& url, std::chrono::milliseconds timeout,
                               std::function<void(SOAPClient::Result<CameraClock::Measure>)> done)
{
    // The clock is read unsigned, from the device service belonging to url.
    const QString action = OnvifRequests::deviceAction("GetSystemDateAndTime");
    return SOAPClient::sendRequest(
        SOAPClient::makeRequest(CameraClock::deviceServiceOf(url), action), systemDateAndTimeEnvelope().toUtf8(),
        timeout,
        [asked = QDateTime::currentDateTimeUtc(),
         done = std::move(done)](SOAPClient::Result<SOAPClient::HTTPReply> reply) {
            if (!reply.ok())
                return done(reply.error());
            const SOAPClient::Result<MiniXML::Element> root =
                SOAPClient::readReply(reply.value().status, reply.value().body);
            const std::optional<QDateTime> cameraTime =
                root.ok() ? CameraClock::readSystemDateAndTime(root.value()) : std::nullopt;
            done(cameraTime ? CameraClock::Measure::between(asked, *cameraTime, QDateTime::currentDateTimeUtc())
                            : CameraClock::Measure{});
        });
}

// Signs with the camera's time as known now. When the camera refuses a token made with a
// reading taken before (mayRetry), its clock is read at once: a clock that moved meanwhile
// explains the refusal, and the request goes once more with the new time instead of
// failing its caller (an event subscription would be torn down for it).
SOAPClient::Exchange postSigned(const QUrl& url, const QString& envelope, const Credentials& credentials,
                                const QString& action, std::chrono::milliseconds timeout, bool mayRetry,
                                SOAPClient::Callback<SOAPClient::HTTPReply> done)
{
    // Without a reading, a default Reading is used. The reading's offsetSeconds is added to our
    // UTC time to give the camera's time for the token.
    const CameraClock::Reading used = CameraClock::reading(url).value_or(CameraClock::Reading{});
    const WSSecurity::Token token = WSSecurity::token(credentials.username, credentials.password,
                                                      QDateTime::currentDateTimeUtc().addSecs(used.offsetSeconds));
    const SOAPClient::Result<QString> body = SOAPClient::buildBody(envelope, token);
    if (!body.ok()) {
        SOAPClient::Exchange none;
        // As in SOAPClient::send, an error in building the body reaches done from the event loop,
        // and the caller gets an empty handle.
        QTimer::singleShot(0, [done = std::move(done), error = body.error()] { done(error); });
        return none;
    }
    // The callbacks below hold copies of handle that share its state, so their later follow calls
    // redirect the handle returned here.
    SOAPClient::Exchange handle = SOAPClient::Exchange::chain();
    handle.follow(SOAPClient::sendRequest(
        SOAPClient::makeRequest(url, action), body.value().toUtf8(), timeout,
        [=, done = std::move(done)](SOAPClient::Result<SOAPClient::HTTPReply> reply) mutable {
            // Successes and every error other than a NotAuthorized Fault go straight to the
            // caller. Any HTTP answer, a Fault included, marks the token's time as accepted.
            if (!reply.ok() || !refusedAsNotAuthorized(reply.value())) {
                if (reply.ok())
                    CameraClock::accepted(url);
                return done(std::move(reply));
            }
            CameraClock::refused(url);
            // When a retry is not allowed, the refusal itself is passed back.
            if (!mayRetry)
                return done(std::move(reply));
            handle.follow(readClock(url, timeout, [=, done = std::move(done)](
                                                      SOAPClient::Result<CameraClock::Measure> read) mutable {
                // If the clock cannot be read, or recordAfterRefusal finds the new reading does
                // not account for the refusal, the caller gets the original refusal rather than a
                // clock error.
                if (!read.ok() || !CameraClock::recordAfterRefusal(url, used, read.value()))
                    return done(reply);
                // The resend passes false for mayRetry, so there is at most one resend per call.
                handle.follow(postSigned(url, envelope, credentials, action, timeout, false, std::move(done)));
            }));
        }));
    return handle;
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
    // Without a username no token is made, and the envelope goes out as given.
    if (credentials.username.isEmpty())
        return SOAPClient::sendRequest(SOAPClient::makeRequest(url, action), envelope.toUtf8(), timeout,
                                       std::move(done));
    const std::optional<CameraClock::Reading> clock = CameraClock::reading(url);
    // With a fresh reading the request is signed at once. A retry is allowed only if that reading
    // was not itself taken after a refusal.
    if (clock && !clock->stale)
        return postSigned(url, envelope, credentials, action, timeout, !clock->readOnRefusal, std::move(done));
    SOAPClient::Exchange handle = SOAPClient::Exchange::chain();
    // When there is no reading, or it is stale, the clock is read first. A camera that does not
    // answer then fails the request with the transport error.
    handle.follow(readClock(url, timeout, [=, done = std::move(done)](SOAPClient::Result<CameraClock::Measure> read) mutable {
        if (!read.ok())
            return done(read.error());
        CameraClock::record(url, read.value());
        // The reading just recorded is fresh, so a refusal after it is not retried.
        handle.follow(postSigned(url, envelope, credentials, action, timeout, false, std::move(done)));
    }));
    return handle;
}

SOAPClient::Exchange send(const QUrl& url, const QString& envelope, const Credentials& credentials,
                          const QString& action, std::chrono::milliseconds timeout,
                          SOAPClient::Callback<SOAPClient::Reply> done)
{
    return post(url, envelope, credentials, action, timeout,
                [done = std::move(done)](SOAPClient::Result<SOAPClient::HTTPReply> answer) {
                    // The raw answer is judged exactly as SOAPClient::send judges it.
                    done(SOAPClient::replyOf(std::move(answer)));
                });
}

}  // namespace SignedRequest
