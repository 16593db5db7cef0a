/*
 * Talks to the ONVIF events service through signed SOAP requests: it creates a pull-point
 * subscription, pulls its messages, and renews or ends it. Each public call builds a body, wraps
 * it with envelope and posts it through SignedRequest, then converts the raw reply into the
 * callback's result type inside a lambda. Renew and Unsubscribe go to the pull-point address that
 * createSubscription returned. The shared manager form records whether the camera wants
 * WS-BaseNotification or events-namespace messages for these calls, and manage switches to the
 * other style once when the camera answers ActionNotSupported.
 */
#include "Events/EventClient.h"

#include "Core/Rfc3339.h"
#include "Onvif/SignedRequest.h"

namespace {

const QString kEventsWSDL = QStringLiteral("http://www.onvif.org/ver10/events/wsdl");
const QString kSubscriptionManagerActions = QStringLiteral("http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/");

// True only for a SOAP fault whose subcode, after its last colon, is ActionNotSupported, so a
// prefixed subcode counts. Transport failures and other faults do not count.
bool refusedAsUnsupported(const SOAPClient::Result<SOAPClient::Reply>& reply)
{
    return !reply.ok() && reply.error().subcode.section(u':', -1) == QLatin1String("ActionNotSupported");
}

}  // namespace

EventClient::EventClient(QUrl serviceURL, QString username, QString password, std::shared_ptr<ManagerForm> form)
    : m_serviceURL(std::move(serviceURL))
    , m_username(std::move(username))
    , m_password(std::move(password))
    , m_form(std::move(form))
{
}

// Wraps a body in a SOAP 1.2 envelope that declares the tev, wsnt and tt prefixes the bodies use.
// The body is inserted as is, so callers escape any text they put inside it.
QString EventClient::envelope(const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"\n"
                          "               xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\"\n"
                          "               xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\"\n"
                          "               xmlns:tt=\"http://www.onvif.org/ver10/schema\">\n"
                          "  <soap:Body>")
        + body + QStringLiteral("</soap:Body>\n</soap:Envelope>");
}

// The events namespace, a slash and the operation name, used as the SOAP action.
QString EventClient::action(QStringView operation)
{
    return kEventsWSDL + u'/' + operation.toString();
}

QString EventClient::createSubscriptionBody(const QString& termination)
{
    return QStringLiteral("<tev:CreatePullPointSubscription>\n  <tev:InitialTerminationTime>")
        + MiniXML::escapeText(termination)
        + QStringLiteral("</tev:InitialTerminationTime>\n</tev:CreatePullPointSubscription>");
}

QString EventClient::pullMessagesBody(const QString& timeout, int limit)
{
    return QStringLiteral("<tev:PullMessages>\n  <tev:Timeout>") + MiniXML::escapeText(timeout)
        + QStringLiteral("</tev:Timeout>\n  <tev:MessageLimit>") + QString::number(limit)
        + QStringLiteral("</tev:MessageLimit>\n</tev:PullMessages>");
}

// Builds the same Renew element under either prefix; for example, true gives wsnt:Renew with a
// wsnt:TerminationTime child.
QString EventClient::renewBody(const QString& termination, bool baseNotification)
{
    const QString prefix = baseNotification ? QStringLiteral("wsnt") : QStringLiteral("tev");
    return u'<' + prefix + QStringLiteral(":Renew><") + prefix + QStringLiteral(":TerminationTime>")
        + MiniXML::escapeText(termination) + QStringLiteral("</") + prefix + QStringLiteral(":TerminationTime></")
        + prefix + QStringLiteral(":Renew>");
}

QString EventClient::unsubscribeBody(bool baseNotification)
{
    return baseNotification ? QStringLiteral("<wsnt:Unsubscribe/>") : QStringLiteral("<tev:Unsubscribe/>");
}

// In events style the action is the events namespace plus /Renew or /Unsubscribe. In
// base-notification style it is the subscription-manager prefix plus the name plus Request, for
// example RenewRequest.
QString EventClient::managerAction(QStringView operation, bool baseNotification)
{
    if (!baseNotification)
        return action(operation);
    return kSubscriptionManagerActions + operation.toString() + QStringLiteral("Request");
}

QString EventClient::missingAddressMessage()
{
    return QStringLiteral("订阅成功但未返回 PullPoint 地址");
}

// Reads the Address inside the first SubscriptionReference. A missing element, a malformed URL or
// a URL without a host all give nothing, which createSubscription reports with
// missingAddressMessage.
std::optional<QUrl> EventClient::readPullPointAddress(const MiniXML::Element& root)
{
    const MiniXML::Element* reference = MiniXML::first(root, QStringLiteral("SubscriptionReference"));
    const MiniXML::Element* address = reference ? MiniXML::first(*reference, QStringLiteral("Address")) : nullptr;
    if (!address)
        return std::nullopt;
    const QUrl url(address->text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QDateTime> EventClient::readCurrentTime(const MiniXML::Element& root)
{
    // The answer's own element, not one a notification's payload might hold.
    const MiniXML::Element* response = MiniXML::first(root, QStringLiteral("PullMessagesResponse"));
    if (!response)
        return std::nullopt;
    // The first CurrentTime child decides the result, even when it fails to parse.
    for (const MiniXML::Element& child : response->children) {
        if (child.name == QLatin1StringView("CurrentTime"))
            return Rfc3339::parse(child.text);
    }
    return std::nullopt;
}

SOAPClient::Exchange EventClient::post(const QUrl& url, const QString& action, const QString& body,
                                       std::chrono::milliseconds timeout,
                                       SOAPClient::Callback<SOAPClient::Reply> done) const
{
    // Every request carries the client's credentials; SignedRequest does the signing.
    return SignedRequest::send(url, envelope(body), {m_username, m_password}, action, timeout, std::move(done));
}

SOAPClient::Exchange EventClient::postManager(const QUrl& consumer, ManagerOperation operation,
                                              const QString& termination, bool baseNotification,
                                              SOAPClient::Callback<SOAPClient::Reply> done) const
{
    // Renew carries the termination time and Unsubscribe ignores it; both use the ordinary request
    // timeout.
    if (operation == ManagerOperation::Renew)
        return post(consumer, managerAction(u"Renew", baseNotification), renewBody(termination, baseNotification),
                    kRequestTimeout, std::move(done));
    return post(consumer, managerAction(u"Unsubscribe", baseNotification), unsubscribeBody(baseNotification),
                kRequestTimeout, std::move(done));
}

SOAPClient::Exchange EventClient::manage(const QUrl& consumer, ManagerOperation operation, const QString& termination,
                                         SOAPClient::Callback<SOAPClient::Reply> done) const
{
    // The caller receives this chained handle, and the retry below is also passed to follow on the
    // same handle.
    SOAPClient::Exchange handle = SOAPClient::Exchange::chain();
    // The style to try first comes from the shared form; first is captured so the retry can use
    // the other style.
    const bool first = m_form->baseNotification;
    handle.follow(postManager(
        consumer, operation, termination, first,
        [client = *this, handle, consumer, operation, termination, first,
         done = std::move(done)](SOAPClient::Result<SOAPClient::Reply> reply) mutable {
            // Success, and every failure other than ActionNotSupported, are passed on unchanged
            // without a retry.
            if (!refusedAsUnsupported(reply))
                return done(std::move(reply));
            // Exactly one retry, in the other style; its result goes to done whether it succeeds
            // or fails.
            handle.follow(client.postManager(consumer, operation, termination, !first,
                                             [form = client.m_form, other = !first, done = std::move(done)](
                                                 SOAPClient::Result<SOAPClient::Reply> again) {
                                                 // A successful retry flips the shared form, so later
                                                 // manage calls from any client sharing it start with
                                                 // the style that worked.
                                                 if (again.ok())
                                                     form->baseNotification = other;
                                                 done(std::move(again));
                                             }));
        }));
    return handle;
}

SOAPClient::Exchange EventClient::createSubscription(const QString& termination,
                                                     SOAPClient::Callback<QUrl> done) const
{
    // Posted to the service URL; the pull-point address in the answer is where later pulls and
    // manager calls go.
    return post(m_serviceURL, action(u"CreatePullPointSubscription"), createSubscriptionBody(termination), kRequestTimeout,
                [done = std::move(done)](SOAPClient::Result<SOAPClient::Reply> reply) {
                    if (!reply.ok())
                        return done(reply.error());
                    if (std::optional<QUrl> address = readPullPointAddress(reply.value().root))
                        return done(*address);
                    // A successful answer without a usable address is turned into a SOAP error
                    // carrying the fixed message.
                    done(SOAPClient::SOAPError{missingAddressMessage()});
                });
}

SOAPClient::Exchange EventClient::pullMessages(const QUrl& consumer, const QString& timeout, int limit,
                                               SOAPClient::Callback<PullAnswer> done) const
{
    return post(consumer, action(u"PullMessages"), pullMessagesBody(timeout, limit), kPullTimeout,
                [asked = QDateTime::currentDateTimeUtc(),
                 done = std::move(done)](SOAPClient::Result<SOAPClient::Reply> reply) {
                    if (!reply.ok())
                        return done(reply.error());
                    const MiniXML::Element& root = reply.value().root;
                    // The notifications are always parsed; clock stays empty when the answer has
                    // no readable CurrentTime.
                    PullAnswer answer{EventNotifications::parse(root), std::nullopt};
                    if (const std::optional<QDateTime> cameraTime = readCurrentTime(root))
                        answer.clock = CameraClock::Measure::stampedAt(asked, *cameraTime,
                                                                       QDateTime::currentDateTimeUtc());
                    done(std::move(answer));
                });
}

SOAPClient::Exchange EventClient::renew(const QUrl& consumer, const QString& termination,
                                        SOAPClient::Callback<SOAPClient::Done> done) const
{
    // Only success or failure reaches the caller; the reply body is dropped and Done is passed on
    // instead.
    return manage(consumer, ManagerOperation::Renew, termination,
                  [done = std::move(done)](SOAPClient::Result<SOAPClient::Reply> reply) {
                      if (!reply.ok())
                          return done(reply.error());
                      done(SOAPClient::Done{});
                  });
}

SOAPClient::Exchange EventClient::unsubscribe(const QUrl& consumer, std::function<void()> done) const
{
    // done runs once manage reports back, whether the unsubscribe succeeded or failed; it may be
    // empty, in which case nothing is called.
    return manage(consumer, ManagerOperation::Unsubscribe, {},
                  [done = std::move(done)](SOAPClient::Result<SOAPClient::Reply>) {
                      if (done)
                          done();
                  });
}
