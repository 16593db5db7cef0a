// The self-tests a window starts, each switched on as a user would and run on a scaled
// clock: UI snapshots, full screen, the add flow against a listener on port 2020 and the
// PTZ/event-channel test against the fake ONVIF camera.
#include "support/LogProbe.h"
#include "../../Onvif/OnvifFakeCamera.h"
#include "StartupTestKit.h"
#include "UI/Startup/FeatureSelfTest.h"
#include "UI/Common/FullScreenController.h"
#include "UI/Startup/UISnapshotSelfTest.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

// selfTests is left unset here, unlike the recorder-based setup, so the sequence starts its own
// tests. Discovery ends at once and the sync does nothing, so only the tests under check log, with
// every wait multiplied by scale.
StartupSequence::Dependencies realTests(const FakeSwitches& switches, double scale)
{
    StartupSequence::Dependencies deps;
    deps.switches = switches.inputs();
    deps.timeScale = scale;
    // Calling done immediately lets the sequence move straight on to its later steps.
    deps.discover = [](const StartupSequence::Done& done) { done(); };
    deps.syncEvents = [](const QList<CameraDevice>&) {};
    return deps;
}

}  // namespace

TEST(SelfTestRuns, UISnapshotsWriteSixPrivatePicturesAtWindowSize)
{
    FakeSwitches switches;
    // Both the variable and the flag are set; the flag key must be gone after the run.
    switches.environment = {{"VTL_UI_SHOT", "1"}};
    switches.settings()->setValue("UISelfTest", true);
    QTemporaryDir shots;
    // A link planted where the first picture goes must be replaced, not written through.
    QTemporaryDir elsewhere;
    // A file outside the snapshot folder whose contents must survive the run.
    const QString victim = elsewhere.filePath("victim.txt");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // A symbolic link at the first picture's name points at the victim; writing through it would
    // overwrite "keep me".
    ASSERT_TRUE(QFile::link(victim, QDir(shots.path()).filePath(UISnapshotSelfTest::fileNames()[0])));

    TestWindow window;
    window.view->store().add(makeDevice(QStringLiteral("门口")));
    auto deps = realTests(switches, 0.01);
    deps.snapshotFolder = shots.path();
    new StartupSequence(*window.view, std::move(deps));
    // The probe collects lines of this category from here on; the wait ends on the tour's final
    // line or after 60 s.
    LogProbe probe(QStringLiteral("UI快照"));
    window.view->show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return probe.contains("UI 快照自测结束"); }, std::chrono::seconds(60)));

    // Each picture must be the window's size in points times the device pixel ratio, e.g. 800×600
    // points at ratio 2 gives 1600×1200.
    const QSize points = window.view->size();
    const double ratio = window.view->devicePixelRatioF();
    QStringList written;
    for (const QString& name : UISnapshotSelfTest::fileNames()) {
        SCOPED_TRACE(name.toStdString());
        const QString path = QDir(shots.path()).filePath(name);
        const QFileInfo info(path);
        EXPECT_FALSE(info.isSymLink());
        // No read or write bit for group or others may be set on any picture.
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
        QImage image(path);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), points * ratio);
        // Builds the exact expected log, one line per picture in fileNames order. A ratio of 1 is
        // written "1.0" because QString::number(1.0) yields "1".
        written << QStringLiteral("已写入 %1  窗口 %2×%3 @%4x")
                       .arg(path, QString::number(points.width()), QString::number(points.height()),
                            ratio == 1.0 ? QStringLiteral("1.0") : QString::number(ratio));
    }
    written << QStringLiteral("UI 快照自测结束");
    EXPECT_EQ(probe.messages(), written);
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));
    // Exactly six entries, hidden ones included: the link was replaced by a picture, and no other
    // file stays behind.
    EXPECT_TRUE(QDir(shots.path()).entryList(QDir::Files | QDir::Hidden).size() == 6);
    EXPECT_FALSE(switches.settings()->contains("UISelfTest"));
    // The tour ends on the analysis screen.
    EXPECT_EQ(window.view->currentScreen(), DetailScreen::Analysis);
}

TEST(SelfTestRuns, AHiddenWindowIsSkippedAndTheTourStillEnds)
{
    TestWindow window;
    window.view->show();
    QTemporaryDir shots;
    // The tour is built directly, with the snapshot folder and a 0.005 time scale, while the
    // window is still shown. The window is then hidden before the run so every step finds no
    // usable window.
    UISnapshotSelfTest tour(*window.view, {shots.path(), 0.005});
    window.view->hide();
    LogProbe probe(QStringLiteral("UI快照"));
    bool done = false;
    tour.run([&] { done = true; });
    ASSERT_TRUE(vtltest::waitUntil([&] { return done; }, std::chrono::seconds(30)));
    // One skip line per picture, six in all, then the end line, with no file written.
    QStringList expected(6, QStringLiteral("找不到可用窗口，跳过"));
    expected << QStringLiteral("UI 快照自测结束");
    EXPECT_EQ(probe.messages(), expected);
    EXPECT_TRUE(QDir(shots.path()).isEmpty());
}

TEST(SelfTestRuns, FullScreenLogsItsFiveStepsAndRemovesOnlyItsOwnFlag)
{
    // Runs once switched by the variable and once by the flag; in both runs the flag key must end
    // up absent.
    for (const bool byFlag : {false, true}) {
        SCOPED_TRACE(byFlag ? "by flag" : "by variable");
        FakeSwitches switches;
        if (byFlag)
            switches.settings()->setValue("FSSelfTest", true);
        else
            switches.environment = {{"VTL_FS_SELFTEST", "1"}};
        TestWindow window;
        new StartupSequence(*window.view, realTests(switches, 0.01));
        LogProbe probe(QStringLiteral("自测"));
        window.view->show();
        ASSERT_TRUE(vtltest::waitUntil([&] {
            const QStringList lines = probe.messages();
            return !lines.isEmpty() && lines.last().startsWith("全屏自测结束");
        }, std::chrono::seconds(30)));
        QStringList lines = probe.messages();
        // Eight lines: five fixed ones for applying and restoring the look, then the real
        // full-screen attempt, its resulting state and the end line.
        ASSERT_EQ(lines.size(), 8);
        // lines[5] is compared with itself because its tail depends on whether the application is
        // active; its prefix is checked on the next line.
        EXPECT_EQ(lines.mid(0, 6), (QStringList{"全屏自测开始（进程存活即说明未崩溃）", "① 应用沉浸式外观…", "① 应用成功，未崩溃",
                                                "① 还原窗口外观…", "① 还原成功，未崩溃 ✅", lines[5]}));
        EXPECT_TRUE(lines[5].startsWith("② 尝试真实全屏（应用活跃=")) << lines[5].toStdString();
        EXPECT_TRUE(lines[6].startsWith("② 全屏状态：isFullScreen=")) << lines[6].toStdString();
        EXPECT_TRUE(lines[6].endsWith("（非活跃状态下被系统拒绝属正常）"));
        EXPECT_EQ(lines[7], QStringLiteral("全屏自测结束：isFullScreen=false（应为 false）"));
        // The self-test must leave the window out of full screen.
        EXPECT_FALSE(window.view->fullscreen().isFullScreen());
        EXPECT_FALSE(switches.settings()->contains("FSSelfTest"));
    }
}

namespace {

// Listens on 127.0.0.1:2020 and hangs up on every caller. The port is fixed by the
// test's meaning; another user of it in this namespace only delays the bind.
struct HangUpListener {
    QTcpServer server;
    // The hang-up handler is connected before listening so no early caller is missed; binding is
    // retried for up to 120 s while the port is busy.
    bool listen()
    {
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // Drains every pending connection on each signal and closes each socket at once;
            // deletion is deferred because the handler runs inside the server's signal.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                socket->abort();
                socket->deleteLater();
            }
        });
        return vtltest::waitUntil([this] { return server.listen(QHostAddress::LocalHost, 2020); },
                                  std::chrono::seconds(120));
    }
};

}  // namespace

TEST(SelfTestRuns, AddFlowScansHintsAndTestsBothRecords)
{
    HangUpListener listener;
    // The listener must be bound before the window starts, so that the port scan finds 2020 open.
    ASSERT_TRUE(listener.listen()) << listener.server.errorString().toStdString();
    FakeSwitches switches;
    switches.environment = {{"VTL_ADD_SELFTEST", "127.0.0.1"}};
    TestWindow window;
    new StartupSequence(*window.view, realTests(switches, 0.05));
    LogProbe probe(QStringLiteral("添加自测"));
    window.view->show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return probe.contains("═══ 结束 ═══"); }, std::chrono::seconds(90)));
    const QStringList lines = probe.messages();
    // Six lines: the start line naming the target, the scan result, the ONVIF address inferred
    // from the open port, the RTSP and ONVIF results, and the end line.
    ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("═══ 开始，目标 127.0.0.1 ═══"));
    EXPECT_EQ(lines[1], QStringLiteral("① 端口扫描：2020　厂商线索=TP-Link"));
    EXPECT_EQ(lines[2], QStringLiteral("   推断 ONVIF 地址：http://127.0.0.1:2020/onvif/service"));
    // Both record tests must report failure; the reason after the mark varies, so only prefixes
    // are compared.
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("② RTSP 测试（rtsp://127.0.0.1:554/stream1）：❌ "))) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("③ ONVIF 测试：❌ "))) << lines[4].toStdString();
    // Every failure reason must have been folded onto one line.
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains('\n'));
    // A failed add flow leaves the device store empty.
    EXPECT_TRUE(window.view->store().devices().isEmpty());
}

TEST(SelfTestRuns, FeatureTestSummarisesChannelsAndRunsThePTZSelfTest)
{
    OnvifFakeCamera camera;
    ASSERT_TRUE(camera.start()) << camera.output().toStdString();
    FakeSwitches switches;
    switches.environment = {{"VTL_PTZ_SELFTEST", "1"}};
    switches.settings()->setValue("PTZSelfTest", true);
    TestWindow window;
    CameraDevice device = makeDevice(QStringLiteral("门口"));
    // The ONVIF device points at the fake camera and has no credentials.
    device.onvifURL = camera.deviceURL().toString();
    device.username.clear();
    device.password.clear();
    // An RTSP device is added too; the summary below counts one device, so the RTSP device is left
    // out of it.
    window.view->store().add(makeDevice(QStringLiteral("车库"), CameraDevice::ProtocolType::Rtsp));
    window.view->store().add(device);
    // The variable and the flag are both set, and the PTZ test has to remove the flag itself.
    new StartupSequence(*window.view, realTests(switches, 0.01));
    LogProbe feature(QStringLiteral("自测"));
    LogProbe ptz(QStringLiteral("PTZ自测"));
    window.view->show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return feature.contains("═══ 功能自测结束 ═══"); }, std::chrono::seconds(120)));
    const QStringList lines = feature.messages();
    // Only the first four lines have fixed text; the rest depend on the subscription's progress.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("═══ 功能自测开始（云台 + 事件通道）═══"));
    EXPECT_EQ(lines[1], QStringLiteral("① 等待事件订阅建立（20s）…"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("事件通道汇总：设备 1 台，累计事件 "))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("  门口：订阅="))) << lines[3].toStdString();
    const QStringList ptzLines = ptz.messages();
    ASSERT_FALSE(ptzLines.isEmpty());
    // The PTZ test logs under its own category and names the ONVIF device in its first line.
    EXPECT_TRUE(ptzLines.first().startsWith(QStringLiteral("═══ 云台自测开始（门口）"))) << ptzLines.first().toStdString();
    EXPECT_TRUE(ptzLines.last().startsWith(QStringLiteral("═══ 云台自测结束"))) << ptzLines.last().toStdString();
    // The fake camera must have received a ContinuousMove request, so a real move went out.
    EXPECT_TRUE(camera.operations().contains(QStringLiteral("ContinuousMove")));
    EXPECT_FALSE(switches.settings()->contains("PTZSelfTest"));
}

TEST(FeatureSelfTest, EventChannelSummaryLines)
{
    CameraDevice withPTZ = makeDevice(QStringLiteral("门口"));
    // An empty name makes the summary show this device by its ONVIF address.
    CameraDevice bare = makeDevice(QString());  // shown by its ONVIF address
    const CameraDevice rtsp = makeDevice(QStringLiteral("车库"), CameraDevice::ProtocolType::Rtsp);
    OnvifCapabilities record;
    // A PTZ service entry plus one PTZ configuration makes this device show PTZ as available.
    record.services = {{QStringLiteral("http://www.onvif.org/ver20/ptz/wsdl"), QStringLiteral("http://cam/onvif/ptz"), {}}};
    record.ptzConfigurations = {QStringLiteral("ptz0")};
    record.eventTopics = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    EventMonitor::SubscriptionState active;
    active.phase = EventMonitor::SubscriptionState::Phase::Active;
    active.detail = QStringLiteral("http://cam/onvif/pull");
    active.received = 4;
    active.reconnects = 1;

    using Line = FeatureSelfTest::Line;
    // The arguments are the devices, subscription states by id, capabilities by id, and the total
    // event count. The RTSP device is left out, so 2 devices are counted. The bare device has no
    // state and no record, so it shows not started, zero counts, no PTZ, 0 topic types and no
    // trailing address.
    const QList<Line> summary = FeatureSelfTest::eventChannelSummary({rtsp, withPTZ, bare}, {{withPTZ.id, active}},
                                                                     {{withPTZ.id, record}}, 0);
    const QList<Line> expected{
        {LogLevel::Info, "事件通道汇总：设备 2 台，累计事件 0 条"},
        {LogLevel::Info, "  门口：订阅=订阅中  本次收到 4 条  重连 1 次  云台✅  声明事件类型 3 种  (http://cam/onvif/pull)"},
        {LogLevel::Info, "  " + bare.onvifURL + "：订阅=未启动  本次收到 0 条  重连 0 次  云台❌  声明事件类型 0 种"},
        {LogLevel::Warn, "  累计 0 条事件 —— 订阅通道可用，但设备侧未产生事件。事件由摄像头自己的规则引擎触发，需在 TP-Link "
                         "客户端/Web 中开启「移动侦测」或「智能事件」。"},
    };
    // A total of 0 with ONVIF devices present appends the warning line.
    EXPECT_EQ(summary, expected);
    // With only an RTSP device and a total of 7, just the heading comes back, with 0 devices.
    EXPECT_EQ(FeatureSelfTest::eventChannelSummary({rtsp}, {}, {}, 7),
              (QList<Line>{{LogLevel::Info, "事件通道汇总：设备 0 台，累计事件 7 条"}}));
}

TEST(SelfTestRuns, AnalysisRefreshRunsOffTheWindowThreadAndLeavesNoCounter)
{
    const QString category = QStringLiteral("自测/分析刷新");
    // A window that runs the test is waited for until its last line, however long the pool
    // thread takes; one that should run nothing gets a few seconds to show it would not.
    const auto runWindow = [&](const FakeSwitches& switches, bool runs) {
        TestWindow window;
        new StartupSequence(*window.view, realTests(switches, 0.01));
        LogProbe probe(category);
        window.view->show();
        // The run is over once the last captured line starts with the end marker.
        const auto ended = [&] {
            const QStringList lines = probe.messages();
            return !lines.isEmpty() && lines.last().startsWith(QStringLiteral("自检结束"));
        };
        if (runs)
            EXPECT_TRUE(vtltest::waitUntil(ended));
        else
            vtltest::waitUntil(ended, std::chrono::seconds(3));
        return probe.messages();
    };
    for (const bool byFlag : {false, true}) {
        SCOPED_TRACE(byFlag ? "by flag" : "by variable");
        FakeSwitches switches;
        if (byFlag)
            switches.settings()->setValue("AnalysisRefreshSelfTest", true);
        else
            switches.environment = {{"VTL_ANALYSIS_SELFTEST", "1"}};
        // A counter left by an interrupted run changes nothing and is gone afterwards.
        switches.settings()->setValue("selftest.dayCounter", "2026-10-12|9");
        const QStringList lines = runWindow(switches, true);
        // 28 lines: the start line, 26 passing checks each marked with a tick, and the summary
        // counting 26 passed and 0 failed.
        ASSERT_EQ(lines.size(), 28);
        EXPECT_EQ(lines.first(), QStringLiteral("开始自测"));
        for (int i = 1; i <= 26; ++i)
            EXPECT_TRUE(lines[i].startsWith(QStringLiteral("✅ "))) << lines[i].toStdString();
        EXPECT_EQ(lines.last(), QStringLiteral("自检结束：通过 26 / 失败 0"));
        // The stale counter is removed in both switch modes.
        EXPECT_FALSE(switches.settings()->contains("selftest.dayCounter"));
        // The flag alone runs once: it reads false afterwards and a second window runs nothing.
        if (byFlag) {
            // The default of true makes this fail if the key were removed instead of written
            // false.
            EXPECT_FALSE(switches.settings()->value("AnalysisRefreshSelfTest", true).toBool());
            EXPECT_TRUE(runWindow(switches, false).isEmpty());
        }
    }
}
