// The connection test against GStreamer's RTSP server and the fake ONVIF camera, both on loopback.
#include "Devices/DeviceStore.h"

#include "FakeCredentialStore.h"
#include "support/LogWatch.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;

// The category the connection test logs under; assertions read its lines through logwatch.
const QString kCategory = QStringLiteral("测试");
const QString kPassword = QStringLiteral("s3cret");
constexpr double kScale = 0.25;  // the 6 s video wait becomes 1.5 s, where no video ever comes

class ConnectionTestFixture : public testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<DeviceStore> store;

    // Every test starts with a store on the shortened time scale and an empty log, so log checks
    // see only this test's lines.
    void SetUp() override
    {
        useTimeScale(kScale);
        LogCenter::shared().clear();
    }

    // Replaces the whole store, so a new scale applies from the next test() call on. Each store
    // gets its own fake credentials and a devices file in the temporary directory.
    void useTimeScale(double scale)
    {
        DeviceStore::Dependencies deps;
        deps.fileURL = dir.path() + QStringLiteral("/devices.json");
        deps.credentials = std::make_shared<FakeCredentialStore>();
        deps.timeScale = scale;
        store = std::make_unique<DeviceStore>(deps);
    }

    // Runs one connection test and pumps events until its callback fires, for at most 60 seconds.
    // The callback writes a local, so the wait must end before returning. A timeout yields a
    // failure reading "no answer".
    DeviceStore::TestResult test(const CameraDevice& device)
    {
        std::optional<DeviceStore::TestResult> result;
        QObject context;
        store->test(device, &context, [&](const DeviceStore::TestResult& r) { result = r; });
        EXPECT_TRUE(vtltest::waitUntil([&] { return result.has_value(); }, 60s));
        logwatch::settle();
        return result.value_or(DeviceStore::TestResult::failure(QStringLiteral("no answer")));
    }
};

CameraDevice rtspDevice(const QString& url, const QString& password)
{
    CameraDevice device;
    device.name = QStringLiteral("门口");
    device.protocolType = CameraDevice::ProtocolType::Rtsp;
    device.rtspURL = url;
    device.username = QStringLiteral("viewer");
    device.password = password;
    return device;
}

// Starts the RTSP server script with digest authentication for viewer and kPassword at 320x240;
// the URL is built on the address it reports through readyInfo.
struct RtspPeer {
    vtltest::FixtureProcess process;
    bool start()
    {
        return process.start(QStringLiteral("/usr/bin/python3"),
                             {vtltest::fixturePath(QStringLiteral("rtsp_server.py")), "--auth", "digest", "--user",
                              "viewer", "--password", kPassword, "--width", "320", "--height", "240"});
    }
    QString url() const { return QStringLiteral("rtsp://%1/h264").arg(process.readyInfo()); }
};

TEST_F(ConnectionTestFixture, RtspVerdicts)
{
    RtspPeer peer;
    ASSERT_TRUE(peer.start()) << peer.process.output().toStdString();
    // Video comes here: the full wait only bounds a loaded machine's first packet.
    useTimeScale(1.0);

    // A correct password yields success and exactly two info lines: the device announcement and
    // the success line.
    const DeviceStore::TestResult ok = test(rtspDevice(peer.url(), kPassword));
    EXPECT_EQ(ok, DeviceStore::TestResult::success(QStringLiteral("RTSP 已收到画面数据（H264）")));
    QStringList lines = logwatch::lines(kCategory);
    EXPECT_EQ(lines, (QStringList{"[info] 测试设备 门口（rtsp）", "[info] RTSP 连接成功并已收到画面数据（H264）"}));

    LogCenter::shared().clear();
    // Same server, wrong password: the 401 becomes the failure message, and the log repeats it
    // after the error prefix.
    const DeviceStore::TestResult denied = test(rtspDevice(peer.url(), QStringLiteral("wrong")));
    EXPECT_FALSE(denied.isSuccess());
    EXPECT_EQ(denied.message, QStringLiteral("认证失败：账号或密码错误（401）"));
    EXPECT_TRUE(logwatch::lines(kCategory).contains("[error] RTSP 连接失败：认证失败：账号或密码错误（401）"));

}

TEST_F(ConnectionTestFixture, RtspSessionWithoutVideo)
{
    vtltest::FixtureProcess peer;
    ASSERT_TRUE(peer.start(QStringLiteral("/usr/bin/python3"), {vtltest::fixturePath(QStringLiteral("rtsp_silent.py"))}))
        << peer.output().toStdString();
    // Timed from before the call: the silent server accepts the session, so failure may come only
    // after the scaled 6-second video wait, here 1.5 s.
    const auto start = std::chrono::steady_clock::now();
    const DeviceStore::TestResult silent =
        test(rtspDevice(QStringLiteral("rtsp://%1/silent").arg(peer.readyInfo()), kPassword));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::duration<double>(6.0 * kScale));
    EXPECT_FALSE(silent.isSuccess());
    EXPECT_EQ(silent.message,
              QStringLiteral("设备接受了会话，但没有送出视频流（H264）。\n\n建议：先在厂商 App 里确认这台摄像头能正常预览、"
                             "并退出其他正在观看它的客户端 —— 多数摄像头只允许一路取流；若仍不行，检查设备是否处于隐私/休眠模式或该通道未启用。"));
    // The warning quotes the unscaled six seconds even though the store waited the scaled time.
    EXPECT_TRUE(logwatch::lines(kCategory).contains("[warn] RTSP 握手成功，但 6 秒内未收到任何视频包（H264）"));
}

TEST_F(ConnectionTestFixture, UnusableAddressesFailAtOnce)
{
    // An empty RTSP address and an ONVIF address with a space in its host fail before any
    // connection. The RTSP URL on the ONVIF device plays no part, since the verdict names the
    // ONVIF address.
    CameraDevice rtsp = rtspDevice(QString(), kPassword);
    EXPECT_EQ(test(rtsp), DeviceStore::TestResult::failure(QStringLiteral("无效的 RTSP 地址")));
    CameraDevice onvif = rtsp;
    onvif.protocolType = CameraDevice::ProtocolType::Onvif;
    onvif.rtspURL = QStringLiteral("rtsp://127.0.0.1:1/never-tried");
    onvif.onvifURL = QStringLiteral("http://bad host/onvif");
    EXPECT_EQ(test(onvif), DeviceStore::TestResult::failure(QStringLiteral("无效的 ONVIF 地址")));
    // Each attempt logs its announcement, with the protocol, before its error line.
    EXPECT_EQ(logwatch::lines(kCategory),
              (QStringList{"[info] 测试设备 门口（rtsp）", "[error] 无效的 RTSP 地址", "[info] 测试设备 门口（onvif）",
                           "[error] 无效的 ONVIF 地址"}));
}

TEST_F(ConnectionTestFixture, OnvifVerdicts)
{
    vtltest::FixtureProcess camera;
    ASSERT_TRUE(camera.start(QStringLiteral("/usr/bin/python3"),
                             {vtltest::fixturePath(QStringLiteral("onvif_fake.py")), "--user", "viewer", "--password",
                              kPassword}))
        << camera.output().toStdString();
    CameraDevice device = rtspDevice(QStringLiteral("rtsp://127.0.0.1:1/unused"), kPassword);
    // With the name cleared, the log announces the device by its ONVIF URL, the display-name
    // fallback.
    device.name.clear();
    device.protocolType = CameraDevice::ProtocolType::Onvif;
    device.onvifURL = QStringLiteral("http://127.0.0.1:%1/onvif/device_service").arg(camera.readyInfo());

    // The verdict rests on the ONVIF service alone; the RTSP address here plays no part in it.
    EXPECT_EQ(test(device),
              DeviceStore::TestResult::success(QStringLiteral("Vistrel Fake FC-1（ONVIF 服务可用，取流将在播放时验证）")));
    EXPECT_EQ(logwatch::lines(kCategory), (QStringList{"[info] 测试设备 " + device.onvifURL + "（onvif）",
                                                       "[info] ONVIF 连接成功：Vistrel Fake FC-1"}));

    device.password = QStringLiteral("wrong");
    LogCenter::shared().clear();
    // The wording of an ONVIF rejection is not pinned down; the test checks only that the log
    // repeats it after the failure prefix.
    const DeviceStore::TestResult denied = test(device);
    EXPECT_FALSE(denied.isSuccess());
    EXPECT_FALSE(denied.message.isEmpty());
    EXPECT_TRUE(logwatch::lines(kCategory).contains("[error] ONVIF 连接失败：" + denied.message));
}

// The fake camera's clock runs 28800 s, 8 hours, behind, yet signing in still succeeds, and the
// offset is added to the success message.
TEST_F(ConnectionTestFixture, OnvifCameraWithItsClockHoursOffIsSignedInItsTime)
{
    vtltest::FixtureProcess camera;
    ASSERT_TRUE(camera.start(QStringLiteral("/usr/bin/python3"),
                             {vtltest::fixturePath(QStringLiteral("onvif_fake.py")), "--user", "viewer", "--password",
                              kPassword, "--clock-offset", "-28800"}))
        << camera.output().toStdString();
    CameraDevice device = rtspDevice(QStringLiteral("rtsp://127.0.0.1:1/unused"), kPassword);
    device.protocolType = CameraDevice::ProtocolType::Onvif;
    device.onvifURL = QStringLiteral("http://127.0.0.1:%1/onvif/device_service").arg(camera.readyInfo());
    EXPECT_EQ(test(device), DeviceStore::TestResult::success(QStringLiteral(
                                "Vistrel Fake FC-1（ONVIF 服务可用，取流将在播放时验证）；摄像头时钟与本机相差 8 小时")));
    // The offset is logged exactly once, under a category other than the test's own.
    EXPECT_EQ(logwatch::lines(QStringLiteral("设备")).filter("摄像头时钟与本机相差 8 小时").size(), 1);
}

}  // namespace
