// The player's schedule driven step by step: scripted sessions, a decoder that turns
// every packet into a picture, and a clock that moves only when the test says so.
#include "Log/LogCenter.h"
#include "PlayerTestDoubles.h"
#include "Video/FrameSlot.h"
#include "Player/PlayerViewModel.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using namespace playertest;
using Kind = PlayerViewModel::PlaybackState::Kind;
using State = PlayerViewModel::PlaybackState;
using vtltest::waitUntil;

const QString kPlay = QStringLiteral("播放");
const QString kStalled = QStringLiteral("画面已停止更新（设备可能已离线或过载）");

class PlayerScheduleTest : public testing::Test {
protected:
    void SetUp() override { LogCenter::shared().clear(); }

    void play() { player->play(QStringLiteral("rtsp://admin:secret@10.0.0.2/live"), {}, {}); }

    // Moves the clock; reports already posted by other threads arrive first.
    void advance(double seconds)
    {
        QCoreApplication::processEvents();
        clock->advance(PlayerClock::Seconds(seconds));
        QCoreApplication::processEvents();
    }

    bool waitForState(Kind kind)
    {
        return waitUntil([&] { return player->state().kind == kind; });
    }

    bool waitLogged(const QString& message, int times = 1)
    {
        return waitUntil([&] { return countLogged(message) >= times; });
    }

    // One picture on the current session, seen by the player.
    void showPicture()
    {
        const std::uint64_t serial = player->displayLayer()->take().serial;
        network.last()->deliverPicture();
        ASSERT_TRUE(waitUntil(
            [&] { return player->hasFirstFrame() && player->displayLayer()->take().serial != serial; }));
    }

    // Units fed to the newest decoder and their count taken over by the player, so the
    // next meter tick publishes it. Waited for without moving the clock: a wait that
    // moves it would count as a stall on a slow machine and rebuild the session.
    bool waitCounted(std::uint64_t units)
    {
        return waitUntil([&] {
            std::lock_guard lock(decodersLock);
            return !decoders.empty() && decoders.back()->countTaken() >= units;
        }, std::chrono::seconds(60));
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FakeNetwork network;
    std::mutex decodersLock;
    std::vector<std::shared_ptr<FakeDecoder>> decoders;
    std::unique_ptr<PlayerViewModel> player = std::make_unique<PlayerViewModel>(PlayerViewModel::Environment{
        clock, network.factory(), [this](PlayerDecoder::Codec) {
            auto decoder = std::make_shared<FakeDecoder>();
            std::lock_guard lock(decodersLock);
            decoders.push_back(decoder);
            return decoder;
        }});
};

struct FailureCase {
    Outcome outcome;
    const char* failedText;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.failedText;
}

class PlayerRetryTest : public PlayerScheduleTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(PlayerRetryTest, RetriesAfter2_4_8_8ThenFailsAndProbesEvery30Seconds)
{
    network.defaultOutcome = GetParam().outcome;
    QList<State> failures;  // every failed state the screens were shown
    QObject::connect(player.get(), &PlayerViewModel::stateChanged, [&] {
        if (player->state().kind == Kind::failed)
            failures << player->state();
    });
    play();
    ASSERT_EQ(network.attempts(), 1u);
    ASSERT_EQ(network.last()->url(), QStringLiteral("rtsp://admin:secret@10.0.0.2/live"));

    const int delays[] = {2, 4, 8, 8};
    for (int retry = 1; retry <= 4; ++retry) {
        const int delay = delays[retry - 1];
        ASSERT_TRUE(waitLogged(QStringLiteral("%1 秒后自动重试（第 %2/4 次）").arg(delay).arg(retry)));
        EXPECT_EQ(player->state().kind, Kind::connecting);
        advance(delay - 0.01);
        EXPECT_EQ(network.attempts(), std::size_t(retry)) << "retry " << retry << " came early";
        advance(0.01);
        ASSERT_EQ(network.attempts(), std::size_t(retry + 1)) << "retry " << retry << " did not come";
        EXPECT_TRUE(network.session(retry - 1)->isTornDown());
    }
    ASSERT_TRUE(waitForState(Kind::failed));
    ASSERT_TRUE(waitLogged(QStringLiteral("已重试 4 次仍未成功，转入 30 秒慢速续探")));
    // The connect's own error is the reason, from the first failed state on: a refusal
    // also reports the session's end first, which must not name the cause.
    QCoreApplication::processEvents();
    EXPECT_EQ(failures, QList<State>{State::failed(GetParam().failedText)});
    EXPECT_EQ(countLogged(QStringLiteral("已重试 4 次仍未成功，转入 30 秒慢速续探")), 1);
    EXPECT_EQ(countLogged(QStringLiteral("连接中断")), 0);
    for (int retry = 1; retry <= 4; ++retry)  // a refusal reports twice but schedules once
        EXPECT_EQ(countLogged(QStringLiteral("%1 秒后自动重试（第 %2/4 次）").arg(delays[retry - 1]).arg(retry)), 1);
    EXPECT_EQ(countLogged(QStringLiteral("第 4/4 次重试 rtsp://admin:***@10.0.0.2/live")), 1);

    network.defaultOutcome = Outcome::plays;
    advance(29.99);
    EXPECT_EQ(network.attempts(), 5u);
    advance(0.01);
    ASSERT_EQ(network.attempts(), 6u);
    EXPECT_TRUE(waitLogged(QStringLiteral("慢速续探：重新尝试拉流")));
    ASSERT_TRUE(waitForState(Kind::playing));

    // Playing ends the probe; without pictures the watchdog stays quiet.
    advance(120);
    EXPECT_EQ(network.attempts(), 6u);
    EXPECT_EQ(player->state().kind, Kind::playing);
}

INSTANTIATE_TEST_SUITE_P(Failures, PlayerRetryTest,
                         testing::Values(FailureCase{Outcome::refused, "RTSP 连接失败：连接被拒绝"},
                                         FailureCase{Outcome::rejected, "认证失败：账号或密码错误（401）"}));

TEST_F(PlayerScheduleTest, ADroppedConnectionRetriesAndPlayingResetsTheCount)
{
    play();
    ASSERT_TRUE(waitForState(Kind::playing));
    for (int round = 0; round < 2; ++round) {
        network.last()->dropConnection();
        ASSERT_TRUE(waitLogged(QStringLiteral("连接中断"), round + 1));
        EXPECT_EQ(player->state().kind, Kind::connecting);
        advance(2);  // the first retry's delay each time: playing reset the count
        ASSERT_EQ(network.attempts(), std::size_t(round + 2));
        ASSERT_TRUE(waitForState(Kind::playing));
    }
    EXPECT_EQ(countLogged(QStringLiteral("2 秒后自动重试（第 1/4 次）")), 2);
}

TEST_F(PlayerScheduleTest, ThreeStallsRebuildAndTheFourthFailsTheStream)
{
    play();
    ASSERT_TRUE(waitForState(Kind::playing));
    for (int stall = 1; stall <= 4; ++stall) {
        showPicture();
        advance(9);
        EXPECT_EQ(network.attempts(), std::size_t(stall)) << "stall " << stall << " came early";
        advance(1);
        ASSERT_TRUE(waitLogged(QStringLiteral("帧看门狗：已 10 秒没有收到新帧（上游静默停推，TCP 未断），重建会话"), stall));
        if (stall == 4)
            break;
        ASSERT_EQ(network.attempts(), std::size_t(stall + 1));
        EXPECT_TRUE(network.session(stall - 1)->isTornDown());
        EXPECT_EQ(countLogged(QStringLiteral("因停帧重建会话（本窗口第 %1/3 次）").arg(stall)), 1);
        EXPECT_EQ(countLogged(QStringLiteral("帧看门狗触发重建 rtsp://admin:***@10.0.0.2/live")), stall);
        ASSERT_TRUE(waitForState(Kind::playing));
    }
    EXPECT_EQ(player->state(), State::failed(kStalled));
    EXPECT_TRUE(waitLogged(QStringLiteral("120 秒内已因停帧重建 4 次，判定设备侧未恢复，转为 30 秒慢速续探")));
    EXPECT_EQ(network.attempts(), 4u);

    // The stalled session lives on until the probe replaces it; its pictures still show.
    std::shared_ptr<FakeSession> stalled = network.last();
    EXPECT_FALSE(stalled->isTornDown());
    const std::uint64_t serial = player->displayLayer()->take().serial;
    stalled->deliverPicture();
    ASSERT_TRUE(waitUntil([&] { return player->displayLayer()->take().serial != serial; }));
    EXPECT_EQ(player->state(), State::failed(kStalled));

    advance(30);
    EXPECT_EQ(network.attempts(), 5u);
    EXPECT_TRUE(stalled->isTornDown());
    ASSERT_TRUE(waitForState(Kind::playing));
}

TEST_F(PlayerScheduleTest, AStallLongAfterTheLastRebuildStartsANewRun)
{
    play();
    ASSERT_TRUE(waitForState(Kind::playing));
    showPicture();
    advance(10);
    ASSERT_EQ(network.attempts(), 2u);
    ASSERT_TRUE(waitForState(Kind::playing));
    // 126 s of pictures, then a stall: the earlier rebuild is outside the window.
    for (int i = 0; i < 14; ++i) {
        showPicture();
        advance(9);
    }
    EXPECT_EQ(network.attempts(), 2u);
    advance(1);
    ASSERT_EQ(network.attempts(), 3u);
    EXPECT_TRUE(waitLogged(QStringLiteral("因停帧重建会话（本窗口第 1/3 次）"), 2));
    EXPECT_EQ(countLogged(QStringLiteral("因停帧重建会话（本窗口第 2/3 次）")), 0);
}

TEST_F(PlayerScheduleTest, WaitsForTheFirstPictureWithoutRebuilding)
{
    play();
    ASSERT_TRUE(waitForState(Kind::playing));
    for (int second = 1; second <= 20; ++second)
        advance(1);
    EXPECT_EQ(player->waitingSeconds(), 20);
    EXPECT_EQ(network.attempts(), 1u);  // no picture yet: the watchdog has nothing to judge
    const QStringList warnings = loggedUnder(kPlay).filter(QStringLiteral("未收到首帧"));
    EXPECT_EQ(warnings, (QStringList{QStringLiteral("已连接但 5 秒未收到首帧，设备可能启动较慢或码流被占用"),
                                     QStringLiteral("已连接但 15 秒未收到首帧，设备可能启动较慢或码流被占用")}));

    showPicture();
    EXPECT_TRUE(waitLogged(QStringLiteral("首帧已送入显示层（等待 20s，status=1, error=无, bounds=64×48）")));
    EXPECT_TRUE(waitUntil([&] { return player->resolution() == QSize(64, 48); }));
    EXPECT_EQ(countLogged(QStringLiteral("初始化解码器：H.264")), 1);
    EXPECT_EQ(countLogged(QStringLiteral("视频分辨率 64×48")), 1);
    advance(3);
    EXPECT_EQ(player->waitingSeconds(), 20);
    EXPECT_EQ(player->fps(), 0.0);  // the picture was counted in the window before
}

// The slices of one picture reach the decoder together, once the picture is complete:
// at its marker, or, from a camera that sets no marker, when the next picture begins.
// The decoded count is published by the 1 s meter.
TEST_F(PlayerScheduleTest, SlicesOfAPictureReachTheDecoderTogether)
{
    play();
    ASSERT_TRUE(waitForState(Kind::playing));
    std::shared_ptr<FakeSession> session = network.last();
    session->deliverSlice(3000, false);
    session->deliverSlice(3000, false);
    session->deliverSlice(3000, false);
    vtltest::spinFor(std::chrono::milliseconds(200));
    advance(1);
    EXPECT_EQ(player->decodedFrames(), 0u) << "a slice went on before its picture was complete";

    session->deliverSlice(3000, true);
    ASSERT_TRUE(waitCounted(4));
    advance(1);
    EXPECT_EQ(player->decodedFrames(), 4u);

    session->deliverSlice(6000, false);
    session->deliverSlice(6000, false);
    vtltest::spinFor(std::chrono::milliseconds(200));
    advance(1);
    EXPECT_EQ(player->decodedFrames(), 4u);
    session->deliverSlice(9000, false);  // the next picture: the one before is complete
    ASSERT_TRUE(waitCounted(6));
    advance(1);
    EXPECT_EQ(player->decodedFrames(), 6u);
}

TEST_F(PlayerScheduleTest, ReplacedSessionsReportNothing)
{
    network.script = {Outcome::hangs};
    play();
    ASSERT_EQ(network.attempts(), 1u);
    std::shared_ptr<FakeSession> first = network.last();
    play();  // tears the hanging attempt down; its late failure must not schedule anything
    ASSERT_EQ(network.attempts(), 2u);
    EXPECT_TRUE(first->isTornDown());
    ASSERT_TRUE(waitForState(Kind::playing));
    first->dropConnection();
    first->deliverPicture();
    vtltest::spinFor(std::chrono::milliseconds(100));
    advance(60);
    EXPECT_EQ(network.attempts(), 2u);
    EXPECT_EQ(player->state().kind, Kind::playing);
    EXPECT_FALSE(player->hasFirstFrame());
    const QStringList lines = loggedUnder(kPlay);
    EXPECT_TRUE(lines.filter(QStringLiteral("拉流失败")).isEmpty()) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("连接中断")).isEmpty());
}

TEST_F(PlayerScheduleTest, StopEndsEverythingAndKeepsTheFirstFrameFields)
{
    play();
    ASSERT_TRUE(waitForState(Kind::playing));
    advance(2);
    showPicture();
    ASSERT_TRUE(waitUntil([&] { return player->resolution() == QSize(64, 48); }));
    advance(1);
    EXPECT_EQ(player->fps(), 1.0);

    player->stop();
    EXPECT_EQ(player->state().kind, Kind::idle);
    EXPECT_EQ(player->fps(), 0.0);
    EXPECT_EQ(player->decodedFrames(), 0u);
    EXPECT_EQ(player->resolution(), QSize(0, 0));
    EXPECT_TRUE(player->hasFirstFrame());
    EXPECT_EQ(player->waitingSeconds(), 2);
    EXPECT_TRUE(network.last()->isTornDown());
    EXPECT_EQ(clock->activeTimers(), 0u);
    EXPECT_TRUE(player->displayLayer()->take().frame.isNull());

    vtltest::spinFor(std::chrono::milliseconds(50));  // nothing late may undo the stop
    advance(300);
    EXPECT_EQ(network.attempts(), 1u);
    EXPECT_EQ(player->state().kind, Kind::idle);
    EXPECT_EQ(player->decodedFrames(), 0u);
    EXPECT_EQ(player->resolution(), QSize(0, 0));
}

TEST_F(PlayerScheduleTest, AReportedFailureCancelsRetriesAndEndsTheProbe)
{
    network.defaultOutcome = Outcome::rejected;
    play();
    ASSERT_TRUE(waitLogged(QStringLiteral("2 秒后自动重试（第 1/4 次）")));
    player->reportFailure(QStringLiteral("未找到可用的取流地址"));
    EXPECT_EQ(player->state(), State::failed(QStringLiteral("未找到可用的取流地址")));
    advance(20);
    EXPECT_EQ(network.attempts(), 1u);

    // Retries used up, probe running: a reported failure ends it at its next wake-up.
    play();
    for (int delay : {2, 4, 8, 8}) {
        ASSERT_TRUE(waitUntil([&] { return clock->activeTimers() == 1; }));  // the retry
        advance(delay);
    }
    ASSERT_TRUE(waitForState(Kind::failed));
    const std::size_t attempts = network.attempts();
    player->reportFailure(QStringLiteral("未找到可用的取流地址"));
    advance(100);
    EXPECT_EQ(network.attempts(), attempts);
    EXPECT_EQ(player->state(), State::failed(QStringLiteral("未找到可用的取流地址")));
}

TEST_F(PlayerScheduleTest, WithoutAnAddressNothingIsAttempted)
{
    player->play(QStringLiteral("  "));
    advance(100);
    EXPECT_EQ(network.attempts(), 0u);
    EXPECT_EQ(player->state().kind, Kind::idle);
}

TEST(PlayerCodecTest, H265IsChosenByNameCaseSensitively)
{
    const std::pair<const char*, bool> cases[] = {
        {"H264", false}, {"H265", true}, {"HEVC", true}, {"hvc1", true},
        {"MP4V-H265-X", true}, {"h265", false}, {"hevc", false}, {"", false},
    };
    for (const auto& [name, h265] : cases)
        EXPECT_EQ(PlayerPipeline::isH265(QString::fromUtf8(name)), h265) << name;
}

}  // namespace
