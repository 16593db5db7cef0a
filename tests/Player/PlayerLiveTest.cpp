// The player against GStreamer's RTSP server: recovery from a server that dies and
// comes back, from frames that stop while TCP stays up, prompt stops, and a start/stop
// loop that must leave no thread behind. Player time runs ten times faster.
#include "PlayerTestDoubles.h"
#include "Log/LogCenter.h"
#include "Video/FrameSlot.h"
#include "Player/PlayerViewModel.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Kind = PlayerViewModel::PlaybackState::Kind;
using playertest::countLogged;
using playertest::loggedUnder;
using vtltest::waitUntil;

constexpr double kTimeScale = 0.1;
// Far longer than a stop takes on any machine: a stop that waited for a reply would last this long.
constexpr std::chrono::milliseconds kReplyTimeout = 120s;

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The threads a player starts, known by the names they give themselves; threads the
// process starts once (log writer, Qt's helpers) have other names.
int playerThreadCount()
{
    static const QSet<QByteArray> names{"vtl.connect", "vtl.decode", "RTSPReader", "RTSPLookup"};
    int count = 0;
    const QString tasks = QStringLiteral("/proc/self/task/");
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && names.contains(comm.readAll().trimmed()))
            ++count;
    }
    return count;
}

class PlayerLiveTest : public testing::Test {
protected:
    void SetUp() override
    {
        LogCenter::shared().clear();
        // The server picks its port and says which: a port picked here and bound there
        // could be taken in between by another test's connection.
        ASSERT_TRUE(startServer(server));
        port = server.readyInfo().section(u':', -1).toUShort();
        ASSERT_NE(port, 0) << server.readyInfo().toStdString();
    }

    // A small picture keeps the server's encoders light on a busy machine. The first
    // server picks a free port; a restarted one takes the same.
    bool startServer(vtltest::FixtureProcess& process)
    {
        const bool started = process.start(QStringLiteral("/usr/bin/python3"),
                                           {vtltest::fixturePath(QStringLiteral("rtsp_server.py")), "--port",
                                            QString::number(port), "--width", "320", "--height", "180", "--fps",
                                            "15", "--gop", "15", "--kbps", "300"});
        if (!started)
            ADD_FAILURE() << process.output().toStdString();
        return started;
    }

    QString url(const char* mount = "/h264") const
    {
        return QStringLiteral("rtsp://127.0.0.1:%1%2").arg(port).arg(QLatin1String(mount));
    }

    static std::unique_ptr<PlayerViewModel> makePlayer()
    {
        PlayerViewModel::Environment environment = PlayerViewModel::Environment::live(kTimeScale);
        environment.makeSession = rtspPlayerSessions({.reply = kReplyTimeout});
        return std::make_unique<PlayerViewModel>(std::move(environment));
    }

    // A stop that took as long as a reply time-out waited for a reply.
    static void stopWithoutWaiting(PlayerViewModel& player)
    {
        QElapsedTimer timer;
        timer.start();
        player.stop();
        EXPECT_LT(timer.elapsed(), kReplyTimeout.count()) << "stop waited for a reply";
        EXPECT_EQ(player.state().kind, Kind::idle);
    }

    static bool waitForPicture(PlayerViewModel& player, std::chrono::milliseconds timeout = 30s)
    {
        const std::uint64_t serial = player.displayLayer()->take().serial;
        return waitUntil(
            [&] {
                return player.state().kind == Kind::playing && player.hasFirstFrame() &&
                       player.displayLayer()->take().serial != serial;
            },
            timeout);
    }

    bool command(const QByteArray& word)
    {
        server.process().write(word + '\n');
        return waitUntil([&] { return server.output().contains(QString::fromLatin1("OK " + word)); });
    }

    quint16 port = 0;
    vtltest::FixtureProcess server;
};

TEST_F(PlayerLiveTest, AServerThatDiesIsRetriedAndItsReturnBringsThePictureBack)
{
    auto player = makePlayer();
    player->play(url());
    ASSERT_TRUE(waitForPicture(*player));
    EXPECT_TRUE(waitUntil([&] { return player->resolution() == QSize(320, 180); }));

    server.stop();
    ASSERT_TRUE(waitUntil([&] { return countLogged(QStringLiteral("连接中断")) >= 1; }));
    ASSERT_TRUE(waitUntil([&] { return countLogged(QStringLiteral("2 秒后自动重试（第 1/4 次）")) >= 1; }));
    EXPECT_NE(player->state().kind, Kind::playing);

    vtltest::FixtureProcess restarted;
    ASSERT_TRUE(startServer(restarted));
    ASSERT_TRUE(waitForPicture(*player, 60s)) << loggedUnder(QStringLiteral("播放")).join(u'\n').toStdString();
    EXPECT_EQ(player->state().kind, Kind::playing);
}

TEST_F(PlayerLiveTest, FramesThatStopWhileTCPStaysUpRebuildTheSessionAfterTenSeconds)
{
    auto player = makePlayer();
    player->play(url());
    ASSERT_TRUE(waitForPicture(*player));

    ASSERT_TRUE(command("pause"));
    ASSERT_TRUE(waitUntil([&] { return countLogged(QStringLiteral("因停帧重建会话（本窗口第 1/3 次）")) == 1; }, 30s));
    const QStringList stalls = loggedUnder(QStringLiteral("播放")).filter(QStringLiteral("帧看门狗："));
    ASSERT_EQ(stalls.size(), 1);
    // Ten seconds of the player's own clock since its last picture, as the player measured
    // them: a busy machine can only make the silence longer.
    const QRegularExpression waited(QStringLiteral("已 (\\d+) 秒没有收到新帧"));
    const QRegularExpressionMatch match = waited.match(stalls.first());
    ASSERT_TRUE(match.hasMatch()) << stalls.first().toStdString();
    EXPECT_GE(match.captured(1).toInt(), 10);
    EXPECT_TRUE(stalls.first().contains(QStringLiteral("秒没有收到新帧（上游静默停推，TCP 未断），重建会话")));
    EXPECT_EQ(countLogged(QStringLiteral("连接中断")), 0);  // the connection itself never broke

    ASSERT_TRUE(command("resume"));
    ASSERT_TRUE(waitForPicture(*player));
}

struct CodecCase {
    const char* mount;
    const char* decoderLine;
};

void PrintTo(const CodecCase& c, std::ostream* os)
{
    *os << c.mount;
}

class PlayerLiveCodecTest : public PlayerLiveTest, public testing::WithParamInterface<CodecCase> {};

TEST_P(PlayerLiveCodecTest, PlaysAndStopsPromptly)
{
    auto player = makePlayer();
    player->play(url(GetParam().mount));
    ASSERT_TRUE(waitForPicture(*player));
    EXPECT_EQ(countLogged(QString::fromUtf8(GetParam().decoderLine)), 1);

    stopWithoutWaiting(*player);
    EXPECT_TRUE(player->displayLayer()->take().frame.isNull());
    vtltest::spinFor(300ms);  // nothing decoded late reaches the cleared display
    EXPECT_TRUE(player->displayLayer()->take().frame.isNull());
    EXPECT_EQ(player->decodedFrames(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Codecs, PlayerLiveCodecTest,
                         testing::Values(CodecCase{"/h264", "初始化解码器：H.264"},
                                         CodecCase{"/h265", "初始化解码器：H.265/HEVC"}));

// A stream whose decoder cannot be opened fails like a connection that fails: each attempt
// ends with the decoder's text, the four retries follow, then the failed state with that
// text; never an endless wait for the first picture.
TEST_F(PlayerLiveTest, AStreamTheDecoderCannotOpenFailsWithItsTextAfterTheRetries)
{
    auto player = makePlayer();
    QStringList failures;  // every failed state, as it was entered
    QObject::connect(player.get(), &PlayerViewModel::stateChanged, [&] {
        if (player->state().kind == Kind::failed)
            failures << player->state().message;
    });
    player->play(url("/h264-rejected-sets"));
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }, 120s))
        << (loggedUnder(QStringLiteral("播放")) + loggedUnder(QStringLiteral("解码"))).join(u'\n').toStdString();
    const QString text = failures.first();
    EXPECT_TRUE(text.startsWith(QStringLiteral("H.264 参数集创建失败（status="))) << text.toStdString();
    EXPECT_FALSE(player->hasFirstFrame());

    // The slow probe goes on afterwards: read the log up to the run-out line.
    QStringList lines = loggedUnder(QStringLiteral("播放"));
    const qsizetype ranOut = lines.indexOf(QStringLiteral("已重试 4 次仍未成功，转入 30 秒慢速续探"));
    ASSERT_GE(ranOut, 0) << lines.join(u'\n').toStdString();
    lines = lines.mid(0, ranOut);
    EXPECT_EQ(lines.count(QStringLiteral("拉流失败：") + text), 5) << lines.join(u'\n').toStdString();
    for (const char* retry : {"2 秒后自动重试（第 1/4 次）", "4 秒后自动重试（第 2/4 次）", "8 秒后自动重试（第 3/4 次）",
                              "8 秒后自动重试（第 4/4 次）"})
        EXPECT_EQ(lines.count(QString::fromUtf8(retry)), 1) << retry;
}

TEST_F(PlayerLiveTest, AStopWhileTheCameraHoldsItsReplyDoesNotWaitForIt)
{
    QTcpServer camera;  // takes the request and never answers
    ASSERT_TRUE(camera.listen(QHostAddress::LocalHost));
    QTcpSocket* connection = nullptr;
    auto player = makePlayer();
    player->play(QStringLiteral("rtsp://127.0.0.1:%1/h264").arg(camera.serverPort()));
    ASSERT_TRUE(waitUntil([&] {
        if (!connection)
            connection = camera.nextPendingConnection();
        return connection && connection->bytesAvailable() > 0;
    })) << "no request came";

    stopWithoutWaiting(*player);
}

TEST_F(PlayerLiveTest, StartingAndStoppingPlayersInALoopLeavesNoThreadBehind)
{
    {
        // Warm-up: whatever the process starts once (log writer, Qt helpers) is not ours.
        auto player = makePlayer();
        player->play(url());
        ASSERT_TRUE(waitForPicture(*player));
    }
    // The count without the warm-up player's own threads, which may still be ending.
    ASSERT_TRUE(waitUntil([] { return playerThreadCount() == 0; }, 30s)) << playerThreadCount() << " player threads";
    const int baseline = threadCount();

    QRandomGenerator random(20240601);
    const char* mounts[] = {"/h264", "/h264", "/missing"};
    // A fixed number of rounds, however long a busy machine takes over them.
    for (int round = 0; round < 12; ++round) {
        std::vector<std::unique_ptr<PlayerViewModel>> players;
        for (int i = 0; i < 3; ++i) {
            players.push_back(makePlayer());
            players.back()->play(url(mounts[random.bounded(3)]));
        }
        vtltest::spinFor(std::chrono::milliseconds(random.bounded(50, 600)));
        players[0]->stop();
        players[1]->play(url());  // replaces a session that may be half way through its handshake
        vtltest::spinFor(std::chrono::milliseconds(random.bounded(0, 200)));
    }  // destroyed mid-flight, whatever they were doing
    EXPECT_TRUE(waitUntil([&] { return threadCount() <= baseline && playerThreadCount() == 0; }, 30s))
        << threadCount() << " threads (" << playerThreadCount() << " of players), " << baseline << " before";

    // The server still serves a fresh player: nothing was left holding it.
    auto player = makePlayer();
    player->play(url());
    EXPECT_TRUE(waitForPicture(*player));
}

}  // namespace
