#include "App/AppDelegate.h"
#include "App/VistrelApp.h"
#include "Events/EventMonitor.h"
#include "Core/CameraDevice.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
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

    void start(const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VTL_PROGRAM), arguments);
    }
    QString dataHome() const { return home.filePath(QStringLiteral("data")); }
    QStringList lines() const { return logLines(dataHome()); }
};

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
    delegate.applicationWillTerminate();
    EXPECT_TRUE(EventMonitor::shared().subscribedDevices().isEmpty());
}

// Started with arguments and ended by a signal, the program logs its command line and
// goes through the same quit path as closing its window.
TEST(VistrelApp, ProgramLogsArgumentsAndQuitsCleanlyOnSignals)
{
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        Program program;
        program.start({QStringLiteral("--fs"), QStringLiteral("a b"), QStringLiteral("c")});
        ASSERT_TRUE(program.process.waitForStarted(30000));
        ASSERT_TRUE(vtltest::waitUntil([&] { return anyEndsWith(program.lines(), QStringLiteral("[启动] 命令行参数：--fs a b c")); },
                                       60s))
            << program.lines().join('\n').toStdString();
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
