/*
 * Drives EventClient against a fake ONVIF camera process and checks its pull-point requests byte
 * for byte, along with WS-Security tokens, faults, subscription addresses and the parsing of pull
 * answers. await() turns each callback-style call into a blocking result with a 30 s limit, so
 * each test reads in order: subscribe, then pull, renew or unsubscribe on the consumer URL
 * returned. The fake logs every request it receives, and the tests compare that log afterwards.
 * The static readers readPullPointAddress and readCurrentTime are checked on parsed XML without a
 * camera.
 */
#include "EventTestKit.h"

#include "Events/EventClient.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The exact subscribe request for PT600S with no credentials. Its opening, up to the Body, is also
// the prefix that signed requests extend with a soap:Header.
const QString kSubscribeBody =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"\n"
    "               xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\"\n"
    "               xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\"\n"
    "               xmlns:tt=\"http://www.onvif.org/ver10/schema\">\n"
    "  <soap:Body><tev:CreatePullPointSubscription>\n"
    "  <tev:InitialTerminationTime>PT600S</tev:InitialTerminationTime>\n"
    "</tev:CreatePullPointSubscription></soap:Body>\n"
    "</soap:Envelope>";

// Same scheme, host and port as the device URL, with the events service path.
QUrl eventsURL(const OnvifFakeCamera& camera)
{
    QUrl url = camera.deviceURL();
    url.setPath("/onvif/events_service");
    return url;
}

// Blocks on the callback for up to 30 s. If no answer comes, the result is a SOAP error reading
// "no answer", so the caller's assertions fail instead of hanging.
template <typename T, typename Call>
SOAPClient::Result<T> await(Call call)
{
    std::optional<SOAPClient::Result<T>> out =
        awaitResult<T>([&](SOAPClient::Callback<T> done) { call(std::move(done)); }, 30s);
    return out ? *out : SOAPClient::Result<T>(SOAPClient::SOAPError{"no answer"});
}

TEST(EventClient, FourRequestsByteExactWithoutSecurityHeaderOrAddressing)
{
    OnvifFakeCamera camera;
    ASSERT_TRUE(camera.start({"--hold-scale", "0"})) << camera.output().toStdString();
    const EventClient client(eventsURL(camera), "", "");
    const auto subscribed = await<QUrl>([&](auto done) { client.createSubscription("PT600S", done); });
    ASSERT_TRUE(subscribed.ok()) << subscribed.errorMessage().toStdString();
    const QUrl consumer = subscribed.value();
    // The fake hands out pull point 1 on its own host and port.
    EXPECT_EQ(consumer.toString(), QString("http://127.0.0.1:%1/onvif/pullpoint/1").arg(camera.deviceURL().port()));
    ASSERT_TRUE((await<EventClient::PullAnswer>([&](auto done) { client.pullMessages(consumer, "PT10S", 50, done); }))
                    .ok());
    ASSERT_TRUE((await<SOAPClient::Done>([&](auto done) { client.renew(consumer, "PT600S", done); })).ok());
    bool unsubscribed = false;
    client.unsubscribe(consumer, [&] { unsubscribed = true; });
    ASSERT_TRUE(vtltest::waitUntil([&] { return unsubscribed; }));

    const QList<OnvifFakeCamera::Request> log = camera.requests();
    // Exactly four requests: with no user set, no GetSystemDateAndTime or other extra call is
    // made.
    ASSERT_EQ(log.size(), 4);
    const QString wsdl = "http://www.onvif.org/ver10/events/wsdl/";
    const struct {
        QString op, path, body;
    } expected[] = {
        {"CreatePullPointSubscription", "/onvif/events_service", kSubscribeBody},
        {"PullMessages", "/onvif/pullpoint/1",
         EventClient::envelope("<tev:PullMessages>\n  <tev:Timeout>PT10S</tev:Timeout>\n  "
                               "<tev:MessageLimit>50</tev:MessageLimit>\n</tev:PullMessages>")},
        {"Renew", "/onvif/pullpoint/1",
         EventClient::envelope("<tev:Renew><tev:TerminationTime>PT600S</tev:TerminationTime></tev:Renew>")},
        {"Unsubscribe", "/onvif/pullpoint/1", EventClient::envelope("<tev:Unsubscribe/>")},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(log[i].op, expected[i].op);
        EXPECT_EQ(log[i].path, expected[i].path);
        // Each action is the events WSDL namespace followed by the operation name. An auth of
        // "none" means the fake saw no security header.
        EXPECT_EQ(log[i].action, wsdl + expected[i].op);
        EXPECT_EQ(log[i].auth, "none");
        EXPECT_EQ(log[i].body, expected[i].body) << i;
        EXPECT_FALSE(log[i].body.contains("addressing")) << i;
    }
}

TEST(EventClient, EveryRequestCarriesAFreshTokenWhenAUserIsSet)
{
    OnvifFakeCamera camera;
    ASSERT_TRUE(camera.start({"--user", "admin", "--password", "p&ss", "--hold-scale", "0"}));
    const EventClient client(eventsURL(camera), "admin", "p&ss");
    const auto subscribed = await<QUrl>([&](auto done) { client.createSubscription("PT600S", done); });
    ASSERT_TRUE(subscribed.ok()) << subscribed.errorMessage().toStdString();
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE((await<EventClient::PullAnswer>(
                         [&](auto done) { client.pullMessages(subscribed.value(), "PT10S", 50, done); }))
                        .ok());
    // The subscribe and two pulls must carry three distinct nonces. The GetSystemDateAndTime call,
    // which comes first, is taken out before this check.
    QSet<QString> nonces;
    QList<OnvifFakeCamera::Request> requests = camera.requests();
    ASSERT_EQ(requests.takeFirst().op, "GetSystemDateAndTime");
    for (const OnvifFakeCamera::Request& r : requests) {
        EXPECT_EQ(r.auth, "ok") << r.op.toStdString();
        const QRegularExpressionMatch nonce = QRegularExpression("Nonce[^>]*>([^<]+)<").match(r.body);
        ASSERT_TRUE(nonce.hasMatch()) << r.body.toStdString();
        nonces.insert(nonce.captured(1));
        // Signed bodies keep the unsigned envelope's opening and put a soap:Header where the Body
        // would otherwise begin.
        EXPECT_TRUE(r.body.startsWith(kSubscribeBody.left(kSubscribeBody.indexOf("\n  <soap:Body>"))
                                      + "<soap:Header>"));
    }
    EXPECT_EQ(nonces.size(), 3);
    // A wrong password surfaces as the camera's fault text.
    const EventClient wrong(eventsURL(camera), "admin", "nope");
    const auto refused = await<QUrl>([&](auto done) { wrong.createSubscription("PT600S", done); });
    EXPECT_EQ(refused.errorMessage(), "SOAP Fault: Sender not Authorized");
}

TEST(EventClient, SubscriptionAddressMustHaveAHost)
{
    for (const char* mode : {"bare", "otherhost"}) {
        OnvifFakeCamera camera;
        ASSERT_TRUE(camera.start({"--pullpoint-address", mode}));
        const auto subscribed = await<QUrl>(
            [&](auto done) { EventClient(eventsURL(camera), "", "").createSubscription("PT600S", done); });
        if (QByteArray(mode) == "bare") {
            EXPECT_EQ(subscribed.errorMessage(), "订阅成功但未返回 PullPoint 地址");
        } else {
            ASSERT_TRUE(subscribed.ok());
            EXPECT_EQ(subscribed.value().host(), "127.0.0.2");
        }
    }
    // Only SubscriptionReference/Address holding an absolute URL with a host is accepted, trimmed
    // of white space. A relative path, an Address outside SubscriptionReference and an unparsable
    // bracketed host are refused.
    const struct {
        const char* xml;
        bool ok;
    } cases[] = {
        {"<R><SubscriptionReference><Address> http://10.0.0.5/pp?id=1 </Address></SubscriptionReference></R>", true},
        {"<R><SubscriptionReference><Address>/onvif/pp</Address></SubscriptionReference></R>", false},
        {"<R><SubscriptionReference><Other/></SubscriptionReference><Address>http://x/</Address></R>", false},
        {"<R><Address>http://10.0.0.5/pp</Address></R>", false},
        {"<R><SubscriptionReference><Address>http://[::1/pp</Address></SubscriptionReference></R>", false},
    };
    for (const auto& c : cases) {
        const std::optional<MiniXML::Element> root = MiniXML::parse(c.xml);
        ASSERT_TRUE(root);
        EXPECT_EQ(EventClient::readPullPointAddress(*root).has_value(), c.ok) << c.xml;
    }
}

TEST(EventClient, PullAnswerCurrentTimeIsReadOrNothing)
{
    // Builds a PullMessagesResponse around the given children, so only CurrentTime's content and
    // place vary.
    const auto answer = [](const QString& inside) {
        return MiniXML::parse(("<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>"
                               "<tev:PullMessagesResponse xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\">"
                               + inside + "</tev:PullMessagesResponse></s:Body></s:Envelope>")
                                  .toUtf8());
    };
    const QString terminates = "<tev:TerminationTime>2026-12-15T08:01:00Z</tev:TerminationTime>";
    // A time is read only when it carries Z or an offset, and +08:00 is converted to UTC. It may
    // come before or after TerminationTime. Empty, zoneless, out-of-range, non-date and
    // 100000-digit values give nothing.
    const struct {
        QString inside;
        std::optional<QDateTime> read;
    } cases[] = {
        {"<tev:CurrentTime>2026-12-15T08:00:00.250Z</tev:CurrentTime>" + terminates,
         QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0, 250), Qt::UTC)},
        {terminates + "<tev:CurrentTime> 2026-12-15T16:00:00+08:00 </tev:CurrentTime>",
         QDateTime(QDate(2026, 12, 15), QTime(8, 0), Qt::UTC)},
        {terminates, std::nullopt},
        {"<tev:CurrentTime/>", std::nullopt},
        {"<tev:CurrentTime>2026-12-15 08:00:00</tev:CurrentTime>", std::nullopt},  // no zone: whose time?
        {"<tev:CurrentTime>2026-13-45T99:00:00Z</tev:CurrentTime>", std::nullopt},
        {"<tev:CurrentTime>时间</tev:CurrentTime>", std::nullopt},
        {"<tev:CurrentTime>" + QString(100000, u'9') + "</tev:CurrentTime>", std::nullopt},
        // Only the answer's own: not one inside a message's payload.
        {"<wsnt:NotificationMessage xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\"><wsnt:Message><tt:Data "
         "xmlns:tt=\"http://www.onvif.org/ver10/schema\"><CurrentTime>2026-12-15T08:00:00Z</CurrentTime>"
         "</tt:Data></wsnt:Message></wsnt:NotificationMessage>",
         std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<MiniXML::Element> root = answer(c.inside);
        ASSERT_TRUE(root) << c.inside.left(200).toStdString();
        EXPECT_EQ(EventClient::readCurrentTime(*root), c.read) << c.inside.left(200).toStdString();
    }
    // An empty element gives nothing as well.
    EXPECT_EQ(EventClient::readCurrentTime(MiniXML::Element{}), std::nullopt);
}

TEST(EventClient, FakeMessagesReadAsCamerasWriteThem)
{
    OnvifFakeCamera camera;
    // --clock-offset 7200 sets the fake's clock 7200 s off, which each pull's clock measure must
    // recover.
    ASSERT_TRUE(camera.start({"--hold-scale", "0.05", "--clock-offset", "7200"}));
    const EventClient client(eventsURL(camera), "", "");
    const auto subscribed = await<QUrl>([&](auto done) { client.createSubscription("PT600S", done); });
    ASSERT_TRUE(subscribed.ok());
    // In force before the first pull: the pulls below are counted, however slow the fake.
    ASSERT_TRUE(camera.commandInForce("queue motion true Initialized 2024-05-01T08:00:00.250Z"));
    ASSERT_TRUE(camera.commandInForce("queue people false Changed 2024-05-01T08:00:01"));
    ASSERT_TRUE(camera.commandInForce("queue element true Changed none"));
    ASSERT_TRUE(camera.commandInForce("queue tamper none"));
    QList<EventNotification> all;
    // Pulls up to 20 times until all four queued messages have arrived, since a pull may return
    // only some of them.
    for (int i = 0; i < 20 && all.size() < 4; ++i) {
        const auto pulled = await<EventClient::PullAnswer>(
            [&](auto done) { client.pullMessages(subscribed.value(), "PT10S", 50, done); });
        ASSERT_TRUE(pulled.ok());
        all += pulled.value().notifications;
        // Each answer tells where the camera's clock stood, within its own error.
        const std::optional<CameraClock::Measure> clock = pulled.value().clock;
        ASSERT_TRUE(clock);
        // The offset must be within the reported error of 7200 s: the gap in seconds times 1000
        // must not exceed errorMs.
        EXPECT_LE(std::llabs(clock->offsetSeconds - 7200) * 1000, clock->errorMs) << clock->offsetSeconds;
    }
    ASSERT_EQ(all.size(), 4);
    EXPECT_TRUE(all[0].topic.endsWith(":RuleEngine/CellMotionDetector/Motion"));
    EXPECT_EQ(all[0].operation, "Initialized");
    // A timestamp with milliseconds and Z reads as UTC. The zoneless second timestamp and "none"
    // both give no time.
    EXPECT_EQ(all[0].utcTime, QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0, 250), Qt::UTC));
    EXPECT_EQ(all[0].value, true);
    EXPECT_EQ(all[1].value, false);
    EXPECT_EQ(all[1].utcTime, std::nullopt);
    // The element message's IsInside data item arrives as text, and tamper queued as "none"
    // carries no value.
    EXPECT_EQ(all[2].data.value("IsInside"), "true");
    EXPECT_EQ(all[2].utcTime, std::nullopt);
    EXPECT_EQ(all[3].value, std::nullopt);
}

TEST(EventClient, AbortEndsAHeldPullAtOnce)
{
    OnvifFakeCamera camera;
    ASSERT_TRUE(camera.start());  // an empty pull is held the whole 10 s
    const EventClient client(eventsURL(camera), "", "");
    const auto subscribed = await<QUrl>([&](auto done) { client.createSubscription("PT600S", done); });
    ASSERT_TRUE(subscribed.ok());
    std::optional<SOAPClient::Result<EventClient::PullAnswer>> result;
    // pullMessages returns the exchange handle, and abort() on it must end the held pull well
    // before its 10 s timeout.
    SOAPClient::Exchange exchange = client.pullMessages(
        subscribed.value(), "PT10S", 50, [&](SOAPClient::Result<EventClient::PullAnswer> r) { result.emplace(r); });
    // Abort only once the fake has logged the pull, so a held request is cut rather than one not
    // yet sent.
    ASSERT_TRUE(vtltest::waitUntil([&] { return !eventtest::requestsOf(camera, "PullMessages").isEmpty(); }));
    EXPECT_FALSE(result);
    exchange.abort();
    ASSERT_TRUE(vtltest::waitUntil([&] { return result.has_value(); }, 8s));
    // The abort surfaces as the client's failed-request error, naming the camera's address in
    // parentheses.
    EXPECT_TRUE(result->errorMessage().startsWith("ONVIF 请求失败（127.0.0.1）："));
}

}  // namespace
