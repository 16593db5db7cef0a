#include "App/AppDelegate.h"
#include "App/VistrelApp.h"
#include "Events/EventHistoryJson.h"
#include "Events/EventMonitor.h"
#include "Events/EventStore.h"
#include "Core/CameraDevice.h"

#include "support/PlantedFile.h"
#include "support/SilentNameServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

namespace {

QStringList logLines(const QString& dataHome)
{
    QFile file(dataHome + QStringLiteral("/Vistrel/logs/vtl.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

bool anyEndsWith(const QStringList& lines, const QString& tail)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.endsWith(tail); });
}

// The program, started offscreen with its own data folder.
struct Program {
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment extraEnvironment;

    void start(const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString& key : extraEnvironment.keys())
            env.insert(key, extraEnvironment.value(key));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VTL_PROGRAM), arguments);
    }
    QString dataHome() const { return home.filePath(QStringLiteral("data")); }
    QStringList lines() const { return logLines(dataHome()); }
};

const QString kWindowShown = QStringLiteral("VTL_ADD_SELFTEST 不是 IPv4 地址，已忽略：window-shown");

}  // namespace

TEST(VistrelApp, ArgumentLine)
{
    struct Case {
        QStringList arguments;
        QString line;
    };
    const std::vector<Case> cases = {
        {{QStringLiteral("/usr/bin/vistrel")}, QString()},
        {{}, QString()},
        {{QStringLiteral("vistrel"), QStringLiteral("a b"), QStringLiteral("c")}, QStringLiteral("命令行参数：a b c")},
        {{QStringLiteral("vistrel"), QStringLiteral("--fs-selftest")}, QStringLiteral("命令行参数：--fs-selftest")},
        {{QStringLiteral("vistrel"), QStringLiteral("\"q\""), QString()}, QStringLiteral("命令行参数：\"q\" ")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VistrelApp::argumentLine(c.arguments), c.line) << c.arguments.join('|').toStdString();
}

TEST(VistrelApp, TerminateStopsEverySubscription)
{
    CameraDevice camera;
    camera.name = QStringLiteral("客厅");
    camera.protocolType = CameraDevice::ProtocolType::Onvif;
    EventMonitor::shared().sync({camera});
    ASSERT_EQ(EventMonitor::shared().subscribedDevices().size(), 1);
    AppDelegate delegate;
    delegate.applicationWillTerminate(true);
    EXPECT_TRUE(EventMonitor::shared().subscribedDevices().isEmpty());
}

// An event history still waiting for its one-burst delay is on disk when the quit path
// returns, byte for byte the history the store holds.
TEST(VistrelApp, TerminateLandsTheEventHistoryStillWaiting)
{
    EventStore& store = EventStore::shared();
    const QUuid device = QUuid::createUuid();
    for (int i = 0; i < 6; ++i)
        store.ingest(device, QStringLiteral("客厅"), QStringLiteral("tns1:VideoSource/MotionAlarm"), i % 2 == 0, false,
                     QDateTime(QDate(2024, 3, 3), QTime(7, 5, i), Qt::UTC), {});
    ASSERT_TRUE(store.savePending());
    AppDelegate delegate;
    delegate.applicationWillTerminate(true);
    EXPECT_FALSE(store.savePending());
    EXPECT_EQ(vtltest::readFile(store.filePath()), EventHistoryJson::encode(store.events()));
}

// Started with arguments and ended by a signal, the program logs its command line and
// goes through the same quit path as closing its window.
TEST(VistrelApp, ProgramLogsArgumentsAndQuitsCleanlyOnSignals)
{
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        Program program;
        // Logged by the start-up tasks once the window is shown: the event loop runs.
        program.extraEnvironment.insert(QStringLiteral("VTL_ADD_SELFTEST"), QStringLiteral("window-shown"));
        program.start({QStringLiteral("--fs"), QStringLiteral("a b"), QStringLiteral("c")});
        ASSERT_TRUE(program.process.waitForStarted(30000));
        ASSERT_TRUE(vtltest::waitUntil([&] { return anyEndsWith(program.lines(), kWindowShown); }, 180s))
            << program.lines().join('\n').toStdString();
        EXPECT_TRUE(anyEndsWith(program.lines(), QStringLiteral("[启动] 命令行参数：--fs a b c")));
        ::kill(static_cast<pid_t>(program.process.processId()), signalNumber);
        ASSERT_TRUE(program.process.waitForFinished(60000));
        EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.process.exitCode(), 0);
        const QStringList lines = program.lines();
        const auto quitting = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
            return line.endsWith(QStringLiteral("[INFO] [启动] 应用即将退出，清理事件订阅…"));
        });
        ASSERT_NE(quitting, lines.end()) << lines.join('\n').toStdString();
        ASSERT_NE(quitting + 1, lines.end());
        EXPECT_TRUE((quitting + 1)->endsWith(QStringLiteral("[INFO] [事件] 停止全部事件订阅（0 台）")));
    }
}

// SIGTERM while the program is still starting, before its application object exists (here
// while Qt's constructor waits for an X server's answer), ends the run through the quit path
// once the event loop runs; a start-up slower than the grace (a loaded machine) ends it by the
// forced exit, which is logged too. Never a silent end by the signal itself.
TEST(VistrelApp, SignalBeforeTheApplicationExistsIsHonouredAndLogged)
{
    // A stand-in X server on loopback: takes the client's greeting and never answers.
    QTcpServer display;
    int displayNumber = -1;
    for (int n = 20; n < 200 && displayNumber < 0; ++n) {
        if (display.listen(QHostAddress::LocalHost, quint16(6000 + n)))
            displayNumber = n;
    }
    ASSERT_GE(displayNumber, 0);
    Program program;
    // Qt tries the display first and, once it is turned away, goes on offscreen.
    program.extraEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb;offscreen"));
    program.extraEnvironment.insert(QStringLiteral("DISPLAY"), QStringLiteral("127.0.0.1:%1").arg(displayNumber));
    program.start({});
    ASSERT_TRUE(program.process.waitForStarted(30000));
    QTcpSocket* greeting = nullptr;
    ASSERT_TRUE(vtltest::waitUntil(
        [&] {
            if (!greeting)
                greeting = display.nextPendingConnection();
            return greeting && greeting->bytesAvailable() > 0;
        },
        180s))
        << "the program never asked the display";
    // The program now waits inside QApplication's constructor.
    ::kill(static_cast<pid_t>(program.process.processId()), SIGTERM);
    greeting->abort();
    ASSERT_TRUE(program.process.waitForFinished(60000));
    const QStringList lines = program.lines();
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
    const bool quitCleanly = anyEndsWith(lines, QStringLiteral("[INFO] [启动] 应用即将退出，清理事件订阅…"));
    const bool forced = lines.join(u'\n').contains(QStringLiteral("收到退出信号 15，界面线程"));
    EXPECT_NE(quitCleanly, forced) << lines.join('\n').toStdString();
    EXPECT_EQ(program.process.exitCode(), forced ? 128 + SIGTERM : 0);
}

namespace {

// A valid list far beyond any home, written where the program reads it.
void writeHugeList(const Program& program, int count)
{
    QDir().mkpath(program.dataHome() + QStringLiteral("/Vistrel"));
    QFile file(program.dataHome() + QStringLiteral("/Vistrel/devices.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray bytes = "[";
    for (int i = 0; i < count; ++i) {
        CameraDevice device;
        device.name = QStringLiteral("摄像头 %1").arg(i);
        device.rtspURL = QStringLiteral("rtsp://10.%1.%2.%3/live").arg(i >> 16).arg((i >> 8) & 255).arg(i & 255);
        device.username = QStringLiteral("admin");
        bytes += QJsonDocument(device.toJson()).toJson(QJsonDocument::Compact);
        bytes += i + 1 < count ? "," : "]";
    }
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A huge list loads (and is called unusual), the window comes up, and SIGTERM ends the
// program whether it arrives while the list is still loading or once the window is up.
// One test per moment: each start of the huge list is slow on a loaded, sanitized build.
void hugeListEndsOnSignal(bool waitForWindow)
{
    constexpr int kDevices = 60000;
    const QString unusual = QStringLiteral("[设备] 设备清单包含 %1 台设备").arg(kDevices);
    Program program;
    writeHugeList(program, kDevices);
    // No keyring on this bus: the store must not wait for one.
    program.extraEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                    QStringLiteral("unix:path=") + program.home.filePath(QStringLiteral("no-bus")));
    // Logged by the start-up tasks once the window is shown.
    program.extraEnvironment.insert(QStringLiteral("VTL_ADD_SELFTEST"), QStringLiteral("window-shown"));
    program.start({});
    ASSERT_TRUE(program.process.waitForStarted(30000));
    const QString marker = waitForWindow ? kWindowShown : QStringLiteral("台设备");
    ASSERT_TRUE(vtltest::waitUntil([&] { return program.lines().join(u'\n').contains(marker); }, 180s))
        << program.lines().join('\n').toStdString();
    ::kill(static_cast<pid_t>(program.process.processId()), SIGTERM);
    ASSERT_TRUE(program.process.waitForFinished(60000));
    const QStringList lines = program.lines();
    EXPECT_TRUE(lines.join(u'\n').contains(unusual)) << lines.join('\n').toStdString();
    const bool quitCleanly = anyEndsWith(lines, QStringLiteral("[INFO] [启动] 应用即将退出，清理事件订阅…"));
    const bool forced = lines.join(u'\n').contains(QStringLiteral("收到退出信号 15，界面线程"));
    EXPECT_TRUE(quitCleanly || forced) << lines.join('\n').toStdString();
    EXPECT_EQ(program.process.exitCode(), forced ? 128 + SIGTERM : 0);
    if (waitForWindow) {
        EXPECT_TRUE(quitCleanly) << "with the window up, the quit goes its usual way";
    }
}

}  // namespace

TEST(VistrelApp, HugeDeviceListStartsAndTerminationIsHonouredWhileLoading)
{
    hugeListEndsOnSignal(false);
}

TEST(VistrelApp, HugeDeviceListStartsAndTerminationIsHonouredWithTheWindowUp)
{
    hugeListEndsOnSignal(true);
}

namespace {

// The files the program reads at start-up, under the program's home.
QStringList startupFiles(const Program& program)
{
    const QString data = program.dataHome() + QStringLiteral("/Vistrel/");
    return {data + QStringLiteral("devices.json"), data + QStringLiteral("capabilities.json"),
            data + QStringLiteral("events.json"), program.home.filePath(QStringLiteral("config/Vistrel/Vistrel.conf"))};
}

}  // namespace

// Whatever was planted in place of the data and settings files (a FIFO, a link to one,
// junk, a huge file, one nobody may read), the program sets each aside, reaches its window
// and quits on SIGTERM through its usual path.
TEST(VistrelApp, PlantedDataAndSettingsFilesNeitherHangNorStopTheProgram)
{
    for (const vtltest::PlantedFile& planted : vtltest::plantedFiles(64LL * 1024 * 1024)) {
        SCOPED_TRACE(planted.name());
        Program program;
        const QStringList files = startupFiles(program);
        for (const QString& file : files)
            planted.plant(file);
        program.extraEnvironment.insert(QStringLiteral("VTL_ADD_SELFTEST"), QStringLiteral("window-shown"));
        program.start({});
        ASSERT_TRUE(program.process.waitForStarted(30000));
        const QString shown = QStringLiteral("VTL_ADD_SELFTEST 不是 IPv4 地址，已忽略：window-shown");
        ASSERT_TRUE(vtltest::waitUntil([&] { return program.lines().join(u'\n').contains(shown); }, 180s))
            << program.lines().join('\n').toStdString();
        ::kill(static_cast<pid_t>(program.process.processId()), SIGTERM);
        ASSERT_TRUE(program.process.waitForFinished(60000));
        EXPECT_EQ(program.process.exitCode(), 0);
        const QStringList lines = program.lines();
        EXPECT_TRUE(anyEndsWith(lines, QStringLiteral("[INFO] [启动] 应用即将退出，清理事件订阅…")))
            << lines.join('\n').toStdString();
        for (const QString& file : files) {
            SCOPED_TRACE(file.toStdString());
            const QStringList aside = vtltest::filesSetAside(file);
            ASSERT_EQ(aside.size(), 1);
            EXPECT_TRUE(planted.isAt(aside.first()));
            EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("，已另存为 ") + QFileInfo(aside.first()).fileName()))
                << lines.join('\n').toStdString();
        }
    }
}

// A gateway token an older build left in the settings is taken up at start-up, before any
// screen asks for it. Without a keyring it stays in the file byte for byte and the log
// says so.
TEST(VistrelApp, OldGatewayTokenIsTakenUpAtStartUp)
{
    Program program;
    const QString settings = program.home.filePath(QStringLiteral("config/Vistrel/Vistrel.conf"));
    QDir().mkpath(QFileInfo(settings).absolutePath());
    vtltest::writeFile(settings, "[General]\nEventAlertMuted=false\nEventAlertSound=true\ngateway.jwt=old-token\n");
    const QByteArray before = vtltest::readFile(settings);
    program.extraEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                    QStringLiteral("unix:path=") + program.home.filePath(QStringLiteral("no-bus")));
    program.start({});
    ASSERT_TRUE(program.process.waitForStarted(30000));
    const QString kept = QStringLiteral("[WARN] [网关] 钥匙环不可用，旧版本保存的登录令牌仍留在设置文件中");
    const bool said = vtltest::waitUntil([&] { return anyEndsWith(program.lines(), kept); }, 120s);
    ::kill(static_cast<pid_t>(program.process.processId()), SIGTERM);
    ASSERT_TRUE(program.process.waitForFinished(60000));
    EXPECT_TRUE(said) << program.lines().join('\n').toStdString();
    EXPECT_EQ(vtltest::readFile(settings), before);
}

// A gateway and a camera whose names never resolve (the name server takes the query and
// never answers) hold up neither the window nor the quit: SIGTERM while the health check's
// and the live tile's lookups hang ends the program through its quit path, long before the
// system's resolver gives up.
TEST(VistrelApp, QuitsWhileANameLookupHangs)
{
    vtltest::SilentNameServer nameServer;
    QString why;
    // The program started below from this thread looks names up there.
    ASSERT_TRUE(nameServer.divertLookups(&why)) << why.toStdString();
    Program program;
    CameraDevice camera;
    camera.name = QStringLiteral("门口");
    camera.rtspURL = QStringLiteral("rtsp://cam.example.lan:8554/live");
    QDir().mkpath(program.dataHome() + QStringLiteral("/Vistrel"));
    vtltest::writeFile(program.dataHome() + QStringLiteral("/Vistrel/devices.json"),
                       QJsonDocument(QJsonArray{camera.toJson()}).toJson());
    program.extraEnvironment.insert(QStringLiteral("VTL_GATEWAY_BASE"), QStringLiteral("http://gw.example.lan:18080"));
    program.start({});
    ASSERT_TRUE(program.process.waitForStarted(30000));
    // The health check, asked for as the window comes up, and the camera's tile.
    ASSERT_TRUE(vtltest::waitUntil(
        [&] { return nameServer.hasQueryFor("gw.example.lan") && nameServer.hasQueryFor("cam.example.lan"); }, 180s))
        << program.lines().join('\n').toStdString();
    ::kill(static_cast<pid_t>(program.process.processId()), SIGTERM);
    ASSERT_TRUE(program.process.waitForFinished(60000)) << "the quit waits for the lookup";
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0);
    EXPECT_TRUE(anyEndsWith(program.lines(), QStringLiteral("[INFO] [启动] 应用即将退出，清理事件订阅…")))
        << program.lines().join('\n').toStdString();
}
