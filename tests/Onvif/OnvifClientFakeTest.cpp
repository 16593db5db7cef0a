/*
 * Drives the ONVIF client against a scripted fake camera process and checks both the results and
 * the camera's request log. The Fake helper starts the fake with the test's credentials plus
 * script options, then builds a client against it, optionally with a different password or a
 * pre-probed record. The tests cover the full capability probe and its request order, error texts
 * for failures at each layer with no retries, the size cap on replies, unreachable addresses,
 * media and PTZ operations, and the unsigned path when no user name is given. Results are awaited
 * by running the event loop until the callback fires.
 */
#include "OnvifFakeCamera.h"

#include "Onvif/OnvifClient.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

#include <sched.h>

namespace {

using namespace std::chrono_literals;

const QString kUser = "admin";
// The password contains XML-special characters, so signed requests must still validate with them.
const QString kPassword = "s3cret&<pw>";

// Bundles a running fake and a client aimed at it. The fake is always started with kPassword, so
// passing any other password to the constructor makes the client's signatures fail.
struct Fake {
    OnvifFakeCamera camera;
    std::shared_ptr<OnvifClient> client;

    explicit Fake(const QStringList& script = {}, const QString& password = kPassword,
                  const OnvifCapabilities& capabilities = OnvifCapabilities::fresh())
    {
        QStringList arguments{"--user", kUser, "--password", kPassword, "--rtsp-uri", "rtsp://127.0.0.1:8554/sub"};
        // An entry such as "--auth-status=400" is split on '=' into an option and its value. A
        // bare entry such as "Op=fault" is passed after "--script".
        for (const QString& entry : script) {
            if (entry.startsWith(QLatin1String("--")))  // an option of the fake, "--name=value"
                arguments << entry.split(u'=');
            else
                arguments << "--script" << entry;
        }
        started = camera.start(arguments);
        client = OnvifClient::create(camera.deviceURL(), kUser, password, capabilities);
    }

    OnvifCapabilities probe(bool topics = true)
    {
        // The record is held by a shared pointer so a callback arriving after the wait gives up
        // still writes into live storage. On a timeout, probe returns an empty record.
        auto record = std::make_shared<std::optional<OnvifCapabilities>>();
        client->probeCapabilities(topics, [record](OnvifCapabilities r) { *record = r; });
        vtltest::waitUntil([&] { return record->has_value(); }, 60s);
        return record->value_or(OnvifCapabilities{});
    }

    bool started = false;
};

TEST(OnvifClientFake, ProbeFillsEveryField)
{
    Fake fake;
    ASSERT_TRUE(fake.started) << fake.camera.output().toStdString();
    // This stamp is taken before the probe starts, so the probed record's stamp must not be
    // earlier.
    const double before = OnvifCapabilities::fresh().probedAt;
    const OnvifCapabilities record = fake.probe();
    EXPECT_EQ(record.error, "");
    // The fake lists five services. The summary below counts three topics and three profiles.
    ASSERT_EQ(record.services.size(), 5);
    EXPECT_EQ(record.services[0].shortName(), "Device");
    EXPECT_EQ(record.services[0].version, "2.60");
    EXPECT_EQ(record.profiles, QStringList({"Profile_1", "Profile_2", "Profile_3"}));
    EXPECT_EQ(record.ptzConfigurations, QStringList({"PTZ_1"}));
    EXPECT_EQ(record.eventTopics, QStringList({"RuleEngine/CellMotionDetector/Motion",
                                               "RuleEngine/FieldDetector/ObjectsInside", "VideoSource/MotionAlarm"}));
    EXPECT_EQ(record.deviceInfo.value("Manufacturer"), "Vistrel Fake");
    EXPECT_EQ(record.deviceInfo.size(), 5);
    EXPECT_GE(record.probedAt, before);
    EXPECT_EQ(record.summary(), QStringLiteral("PTZ=✅  事件=✅3主题  Profile=3"));
    EXPECT_EQ(fake.client->capabilities(), record);

    // The camera's clock asked first, without a token; then five requests, one after
    // another, each to its service and signed.
    auto requests = fake.camera.requests();
    // Six requests: one clock query, then the five probe requests.
    ASSERT_EQ(requests.size(), 6);
    EXPECT_EQ(requests[0].op, "GetSystemDateAndTime");
    EXPECT_EQ(requests[0].path, "/onvif/device_service");
    EXPECT_EQ(requests[0].auth, "none");
    requests.removeFirst();
    const QStringList ops{"GetServices", "GetDeviceInformation", "GetProfiles", "GetConfigurations",
                          "GetEventProperties"};
    const QStringList paths{"/onvif/device_service", "/onvif/device_service", "/onvif/media_service",
                            "/onvif/ptz_service", "/onvif/events_service"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(requests[i].op, ops[i]);
        EXPECT_EQ(requests[i].path, paths[i]);
        EXPECT_EQ(requests[i].auth, "ok");
        EXPECT_TRUE(requests[i].action.endsWith("/" + ops[i])) << requests[i].action.toStdString();
    }
    EXPECT_EQ(requests[0].action, "http://www.onvif.org/ver10/device/wsdl/GetServices");
}

TEST(OnvifClientFake, ProbeWithoutTopicsSendsNoEventRequest)
{
    Fake fake;
    ASSERT_TRUE(fake.started);
    const OnvifCapabilities record = fake.probe(false);
    EXPECT_TRUE(record.eventTopics.isEmpty());
    EXPECT_FALSE(fake.camera.operations().contains("GetEventProperties"));
}

TEST(OnvifClientFake, FailuresBecomeTextsAndAreNotRetried)
{
    const QString timeoutText =
        QStringLiteral("ONVIF 请求失败（127.0.0.1）：连接 127.0.0.1 超时 —— 设备不可达（离线 / IP 已变化 / 链路中断）");
    // Only the time-out case measures the time-out; the others must never meet it, on any machine.
    struct {
        QStringList script;
        QString password;
        QString error;
        QString subcode = {};
        std::chrono::seconds timeout = 60s;
    } cases[] = {
        {{}, "wrong", QStringLiteral("SOAP Fault: Sender not Authorized"), "ter:NotAuthorized"},
        // SOAP 1.2 cameras refuse a wrong password with 400 and report inner failures with 500.
        {{"--auth-status=400"}, "wrong", QStringLiteral("SOAP Fault: Sender not Authorized"), "ter:NotAuthorized"},
        {{"GetDeviceInformation=fault"}, kPassword, "SOAP Fault: Scripted failure of GetDeviceInformation",
         "ter:ActionNotSupported"},
        {{"GetDeviceInformation=fault:400"}, kPassword, "SOAP Fault: Scripted failure of GetDeviceInformation",
         "ter:ActionNotSupported"},
        {{"GetDeviceInformation=http500"}, kPassword, "SOAP Fault: Internal failure of GetDeviceInformation",
         "ter:Action"},
        {{"GetDeviceInformation=status:500"}, kPassword, "SOAP HTTP 500"},
        {{"GetDeviceInformation=notxml"}, kPassword, QStringLiteral("SOAP 响应 XML 解析失败")},
        {{"GetDeviceInformation=status:204"}, kPassword, "SOAP HTTP 204"},
        {{"GetDeviceInformation=status:302"}, kPassword, "SOAP HTTP 302"},
        {{"GetDeviceInformation=delay:6"}, kPassword, timeoutText, "", 1s},
        {{"GetDeviceInformation=huge"}, kPassword, QStringLiteral("ONVIF 请求失败（127.0.0.1）：响应超过 8 MB 上限")},
    };
    // Each case gets its own fake, so the request log holds only that case's traffic.
    for (const auto& c : cases) {
        Fake fake(c.script, c.password);
        ASSERT_TRUE(fake.started);
        fake.client->setRequestTimeout(c.timeout);
        const auto result = awaitResult<QMap<QString, QString>>(
            [&](auto done) { fake.client->getDeviceInformation(std::move(done)); });
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->errorMessage(), c.error) << c.script.join(' ').toStdString();
        if (!result->ok()) {
            EXPECT_EQ(result->error().subcode, c.subcode) << c.script.join(' ').toStdString();
        }
        // A request we gave up on may reach the fake's log after the time-out.
        vtltest::waitUntil([&] { return fake.camera.operations().size() >= 2; });
        // Exactly one clock query and one call are logged, which shows that no failure, the
        // timeout included, was retried.
        EXPECT_EQ(fake.camera.operations(), QStringList({"GetSystemDateAndTime", "GetDeviceInformation"}));
    }
}

// A body in chunks without end stops at the size limit well before the deadline, and the
// connection closes there: the camera gets little more than the limit through, however long
// it keeps sending. SOAP requests are posts, which Qt starts a turn later.
TEST(OnvifClientFake, AnEndlessChunkedBodyStopsAtTheSizeLimit)
{
    // The fake answers GetDeviceInformation with a chunked body that never ends. The 90 s wait
    // leaves room beyond the 60 s request timeout, so a failure here means the size limit did not
    // stop the reply.
    Fake fake({"GetDeviceInformation=endless"});
    ASSERT_TRUE(fake.started) << fake.camera.output().toStdString();
    fake.client->setRequestTimeout(60s);
    const auto result = awaitResult<QMap<QString, QString>>(
        [&](auto done) { fake.client->getDeviceInformation(std::move(done)); }, 90s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->errorMessage(), QStringLiteral("ONVIF 请求失败（127.0.0.1）：响应超过 8 MB 上限"));
    ASSERT_TRUE(vtltest::waitUntil([&] { return !vtltest::endlessBytesSent(fake.camera.output()).isEmpty(); }, 60s))
        << "the connection stayed open";
    // The byte count reported by the fake must stay below the reply limit plus a bound for data
    // already in flight.
    EXPECT_LT(vtltest::endlessBytesSent(fake.camera.output()).constFirst(),
              SOAPClient::kMaxReplyBytes + vtltest::inFlightBytesBound());
}

TEST(OnvifClientFake, UnreachableDeviceGivesTheTransportText)
{
    // A local port that refuses connections, giving a fast transport failure without a timeout.
    const vtltest::RefusingTcpPort refusing;
    const quint16 port = refusing.port();
    auto client = OnvifClient::create(QUrl(QStringLiteral("http://127.0.0.1:%1/onvif").arg(port)), "", "",
                                      OnvifCapabilities::fresh());
    const auto result = awaitResult<QMap<QString, QString>>([&](auto done) { client->getDeviceInformation(done); });
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->errorMessage().startsWith(QStringLiteral("ONVIF 请求失败（127.0.0.1）：连不上 127.0.0.1")))
        << result->errorMessage().toStdString();
}

// Qt reports these as UnknownNetworkError with English text; the user reads the hints.
TEST(OnvifClientFake, UnreachableHostsAndNetworksReadInChinese)
{
    // A network namespace of this test's own: routes that reject, and nothing else.
    ASSERT_EQ(::unshare(CLONE_NEWNET), 0) << "needs a network namespace of its own";
    // Only loopback is brought up. The two rejecting routes below are the only other routes in the
    // namespace.
    ASSERT_EQ(QProcess::execute("ip", {"link", "set", "lo", "up"}), 0);
    ASSERT_EQ(QProcess::execute("ip", {"route", "add", "unreachable", "10.99.0.0/16"}), 0);
    ASSERT_EQ(QProcess::execute("ip", {"route", "add", "unreachable", "203.0.113.0/24"}), 0);
    struct {
        const char* host;
        QString hint;
    } cases[] = {
        {"10.99.0.5", QStringLiteral("连不上 10.99.0.5 —— 若设备本身正常，请检查「本地网络」权限是否已授权")},
        {"203.0.113.5", QStringLiteral("连不上 203.0.113.5 —— 端口未监听或服务未启动")},
        {"172.20.0.5", QStringLiteral("本机网络不可用")},  // no route at all
    };
    // The first two hosts fall under rejecting routes and expect different hints. The third has no
    // route at all and expects the plain "network unavailable" text.
    for (const auto& c : cases) {
        const QString host = QString::fromLatin1(c.host);
        auto client = OnvifClient::create(QUrl("http://" + host + "/onvif/device_service"), kUser, kPassword,
                                          OnvifCapabilities::fresh());
        const auto result = awaitResult<QMap<QString, QString>>([&](auto done) { client->getDeviceInformation(done); });
        ASSERT_TRUE(result.has_value()) << c.host;
        EXPECT_EQ(result->errorMessage(), QStringLiteral("ONVIF 请求失败（") + host + QStringLiteral("）：") + c.hint);
    }
}

TEST(OnvifClientFake, SilentDeviceProbeWaitsOutEachRequestInTurn)
{
    // Every operation is delayed 10 s, far past the 1 s timeout set below.
    Fake fake({"*=delay:10"});
    ASSERT_TRUE(fake.started);
    fake.client->setRequestTimeout(1s);
    QElapsedTimer clock;
    clock.start();
    const OnvifCapabilities record = fake.probe();
    // Five sequential 1 s timeouts take at least 5000 ms. The 50 ms margin allows for timer
    // coarseness.
    EXPECT_GE(clock.elapsed(), 5 * 1000 - 50);  // five time-outs in a row, none overlapping
    // Only the GetServices failure appears in the error text, even though every request failed.
    EXPECT_TRUE(record.error.startsWith(QStringLiteral("GetServices: ONVIF 请求失败（127.0.0.1）：连接 127.0.0.1 超时")));
    EXPECT_TRUE(record.services.isEmpty() && record.profiles.isEmpty() && record.deviceInfo.isEmpty()
                && record.ptzConfigurations.isEmpty() && record.eventTopics.isEmpty());
    // Each request timed out on our side; the fake may log the last one later.
    vtltest::waitUntil([&] { return fake.camera.requests().size() >= 5; });
    const auto requests = fake.camera.requests();
    // The probe still sent its other requests after the listing failed. With no service list, all
    // of them went to the device service path.
    ASSERT_EQ(requests.size(), 5);
    for (const auto& request : requests)
        EXPECT_EQ(request.path, "/onvif/device_service");  // no service list: everything to the device service
}

TEST(OnvifClientFake, ProbeRecordsOnlyTheServiceListingFailure)
{
    // Three different steps fail, but only GetServices is expected in the error. The other
    // failures just leave their fields empty.
    Fake fake({"GetServices=status:401", "GetEventProperties=http500", "GetProfiles=fault"});
    ASSERT_TRUE(fake.started);
    const OnvifCapabilities record = fake.probe();
    EXPECT_EQ(record.error, "GetServices: SOAP HTTP 401");
    EXPECT_TRUE(record.eventTopics.isEmpty());
    EXPECT_TRUE(record.profiles.isEmpty());
    EXPECT_EQ(record.ptzConfigurations, QStringList({"PTZ_1"}));
    // The PTZ configurations were read, yet PTZ reads ❌ because the failed listing left no PTZ
    // service.
    EXPECT_EQ(record.summary(), QStringLiteral("PTZ=❌  事件=❌"));
}

TEST(OnvifClientFake, MediaProfilesAndStreamAddress)
{
    Fake fake;
    ASSERT_TRUE(fake.started);
    const auto profiles = awaitResult<QList<OnvifClient::Profile>>([&](auto done) { fake.client->getProfiles(done); });
    ASSERT_TRUE(profiles && profiles->ok());
    ASSERT_EQ(profiles->value().size(), 3);
    // Of the fake's three profiles, the sub-stream pick is the 640x360 one named "subStream".
    const auto sub = OnvifClient::pickSubStreamProfile(profiles->value());
    ASSERT_TRUE(sub.has_value());
    EXPECT_EQ(sub->name, "subStream");
    EXPECT_EQ(sub->resolutionText(), "640x360");
    const auto uri = awaitResult<OnvifClient::StreamURI>(
        [&](auto done) { fake.client->getStreamURI(sub->token, "TCP", done); });
    ASSERT_TRUE(uri && uri->ok());
    EXPECT_EQ(uri->value().uri, "rtsp://127.0.0.1:8554/sub");
    EXPECT_EQ(uri->value().timeout, "PT0S");
    // An empty record sends media requests to the device service.
    const auto requests = fake.camera.requests();
    // The client was built from a fresh record with no services, so the stream request at index 2
    // went to the device service.
    ASSERT_EQ(requests.size(), 3);  // the clock, then the two media requests
    EXPECT_EQ(requests[2].path, "/onvif/device_service");
    // Profile_2 is the token of the picked sub-stream profile.
    EXPECT_TRUE(requests[2].body.contains("<trt:ProfileToken>Profile_2</trt:ProfileToken>"));
}

TEST(OnvifClientFake, PTZOperationsDriveTheHead)
{
    Fake probeFake;
    ASSERT_TRUE(probeFake.started);
    const OnvifCapabilities record = probeFake.probe();
    // A second client built from the probed record, so its PTZ calls use the PTZ service address
    // from that record.
    auto client = OnvifClient::create(probeFake.camera.deviceURL(), kUser, kPassword, record);
    using Done = SOAPClient::Result<OnvifClient::Done>;
    auto ok = [](const std::optional<Done>& r) { return r && r->ok(); };

    EXPECT_TRUE(ok(awaitResult<OnvifClient::Done>(
        [&](auto done) { client->absoluteMove("Profile_1", 0.5, -0.25, 0.75, done); })));
    auto status = awaitResult<OnvifClient::PTZStatus>([&](auto done) { client->getPTZStatus("Profile_1", done); });
    ASSERT_TRUE(status && status->ok());
    EXPECT_EQ(status->value(), (OnvifClient::PTZStatus{0.5, -0.25, 0.75}));

    EXPECT_TRUE(ok(awaitResult<OnvifClient::Done>(
        [&](auto done) { client->continuousMove("Profile_1", 0.4, 0, 0, "PT2S", done); })));
    EXPECT_TRUE(ok(awaitResult<OnvifClient::Done>([&](auto done) { client->stop("Profile_1", true, true, done); })));
    status = awaitResult<OnvifClient::PTZStatus>([&](auto done) { client->getPTZStatus("Profile_1", done); });
    ASSERT_TRUE(status && status->ok());
    // The continuous move had a positive pan speed starting from 0.5 and no tilt speed. So pan can
    // only have grown, and tilt stays at -0.25.
    EXPECT_GE(*status->value().pan, 0.5);
    EXPECT_EQ(status->value().tilt, -0.25);

    EXPECT_TRUE(ok(awaitResult<OnvifClient::Done>([&](auto done) { client->goHome("Profile_1", done); })));
    const auto token = awaitResult<QString>(
        [&](auto done) { client->setPreset("Profile_1", "Gate&Door<1>", std::nullopt, done); });
    ASSERT_TRUE(token && token->ok());
    EXPECT_EQ(token->value(), "4");
    const auto presets = awaitResult<QList<OnvifClient::Preset>>([&](auto done) { client->getPresets("Profile_1", done); });
    ASSERT_TRUE(presets && presets->ok()) << (presets ? presets->errorMessage().toStdString() : "");
    EXPECT_EQ(presets->value(), (QList<OnvifClient::Preset>{{"1", QStringLiteral("门口")}, {"4", "Gate&Door<1>"}}));
    EXPECT_TRUE(ok(awaitResult<OnvifClient::Done>([&](auto done) { client->gotoPreset("Profile_1", "4", done); })));

    // PTZ requests go to the probed PTZ service, each with a valid digest.
    for (const auto& request : probeFake.camera.requests().mid(6)) {  // after the clock and the probe
        EXPECT_EQ(request.path, "/onvif/ptz_service") << request.op.toStdString();
        EXPECT_EQ(request.auth, "ok");
    }
}

// Stop needs only the device's acceptance. A 204 status and a non-XML body both count as success.
// Non-success statuses give the HTTP text, and fault bodies give the fault reason whatever the
// status.
TEST(OnvifClientFake, AcceptanceOnlyCommandsJudgeStatusAndFault)
{
    struct {
        const char* script;
        QString error;
    } cases[] = {
        {"Stop=status:204", ""},
        {"Stop=status:400", "SOAP HTTP 400"},
        {"Stop=status:500", "SOAP HTTP 500"},
        {"Stop=fault:400", "SOAP Fault: Scripted failure of Stop"},
        {"Stop=http500", "SOAP Fault: Internal failure of Stop"},
        {"Stop=fault", "SOAP Fault: Scripted failure of Stop"},
        {"Stop=notxml", ""},
    };
    for (const auto& c : cases) {
        Fake fake({c.script});
        ASSERT_TRUE(fake.started);
        const auto result =
            awaitResult<OnvifClient::Done>([&](auto done) { fake.client->stop("Profile_1", true, false, done); });
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->errorMessage(), c.error) << c.script;
        // Only the clock query and the Stop call are logged, so no failure was retried.
        EXPECT_EQ(fake.camera.operations(), QStringList({"GetSystemDateAndTime", "Stop"}));
    }
}

TEST(OnvifClientFake, NoUserNameMeansNoSecurityHeader)
{
    OnvifFakeCamera camera;
    ASSERT_TRUE(camera.start());
    auto client = OnvifClient::create(camera.deviceURL(), "", "ignored", OnvifCapabilities::fresh());
    const auto info = awaitResult<QMap<QString, QString>>([&](auto done) { client->getDeviceInformation(done); });
    ASSERT_TRUE(info && info->ok());
    // Only one request is logged: without a user name, no clock query is made and nothing is
    // signed.
    ASSERT_EQ(camera.requests().size(), 1);
    EXPECT_EQ(camera.requests()[0].auth, "none");
    EXPECT_FALSE(camera.requests()[0].body.contains("Security"));
}

}  // namespace
