/*
 * Drives one player on the GUI thread. play() starts an attempt through the pipeline, whose
 * threads report back through posted listener calls; each call is ignored unless its attempt
 * number equals m_attempt. A refused connect, a broken connection or a failed decoder leads to
 * scheduleRetry. It arms single-shot timers with growing delays and, once kMaxRetries are used up,
 * a repeating slow probe that starts fresh retry chains. A one-second meter publishes fps and
 * decoded pictures and runs the frame watchdog, which rebuilds a stalled session within a budget.
 * m_generation, bumped by stop() and reportFailure(), silences timer callbacks armed earlier.
 */
#include "Player/PlayerViewModel.h"

#include "Log/LogCenter.h"
#include "Log/Redaction.h"
#include "Video/FrameSlot.h"
#include "Player/FrameWatchdog.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kPlayCategory = QStringLiteral("播放");
const QString kDecodeCategory = QStringLiteral("解码");
const QString kRenderCategory = QStringLiteral("渲染");

LogCenter& logger()
{
    return LogCenter::shared();
}

}  // namespace

// Uses real time at the given scale, RTSP sessions and FFmpeg-backed decoders; tests supply their
// own Environment through the second constructor.
PlayerViewModel::Environment PlayerViewModel::Environment::live(double timeScale)
{
    return {std::make_shared<ScaledClock>(timeScale), rtspPlayerSession, ffmpegPlayerDecoder};
}

PlayerViewModel::PlayerViewModel(QObject* parent) : PlayerViewModel(Environment::live(), parent)
{
}

PlayerViewModel::PlayerViewModel(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_display(new FrameSlot(this))
    , m_pipeline(std::make_shared<PlayerPipeline>(m_env.clock, m_env.makeDecoder, m_display))
{
    // Each listener runs on this object's thread through the pipeline's post() and receives the
    // number of the attempt that produced the report.
    m_pipeline->attach(this, {
        [this](Attempt attempt, PlayerSession::State state) { sessionStateReported(attempt, state); },
        [this](Attempt attempt, const std::optional<RTSPError>& error) { connectFinished(attempt, error); },
        [this](Attempt attempt, int width, int height) { resolutionReported(attempt, width, height); },
        [this](Attempt attempt, int width, int height) { firstFrameQueued(attempt, width, height); },
        [this](Attempt attempt, const QString& message) { decoderFailed(attempt, message); },
    });
}

PlayerViewModel::~PlayerViewModel()
{
    // The screen is going away with us: end quietly.
    blockSignals(true);
    // stop() ends the attempt and tears down its session first; shutdown() then stops further
    // posts and joins the decode worker.
    stop();
    m_pipeline->shutdown();
}

// ---- Public ----

void PlayerViewModel::play(const QString& url, const QString& username, const QString& password)
{
    // Clears all retry, probe and watchdog state first; with a blank address startStream() returns
    // at once and the player stays stopped.
    stop();
    if (url.trimmed().isEmpty())
        m_currentURL.reset();  // no address: attempts do nothing
    else
        m_currentURL = url;
    m_username = username;
    m_password = password;
    m_retryCount = 0;
    startStream(QStringLiteral("开始拉流"));
}

void PlayerViewModel::stop()
{
    // Timer callbacks already armed captured the old generation and do nothing when they fire.
    ++m_generation;
    m_retryTimer.reset();
    m_probeTimer.reset();
    m_probeEnded = false;
    m_pendingRetry = false;
    m_retryCount = 0;
    m_lastStaleRebuildAt.reset();
    m_consecutiveStaleRebuilds = 0;
    endAttempt();
    m_pipeline->stopDecoding();
    m_frameTimer.reset();
    m_waitTimer.reset();
    setState({});
    setDecodedFrames(0);
    setFps(0);
    setResolution({0, 0});
}

void PlayerViewModel::reportFailure(const QString& message)
{
    // Unlike stop(), this leaves the attempt and the probe timer alone. The next probe round sees
    // the new generation and ends the loop, setting m_probeEnded, so startWatchdog() will not
    // restart it until stop() or a playing report.
    ++m_generation;
    m_retryTimer.reset();
    m_pendingRetry = false;
    m_waitTimer.reset();
    setState(PlaybackState::failed(message));
}

// ---- Attempts ----

void PlayerViewModel::endAttempt()
{
    // The session is torn down outside the pipeline's lock: its reader may be waiting for it.
    if (std::shared_ptr<PlayerSession> session = m_pipeline->endAttempt())
        session->teardown();
    // The pipeline numbers attempts from 1, so 0 matches no report.
    m_attempt = 0;
    m_display->flushAndRemoveImage();
}

void PlayerViewModel::startStream(const QString& reason)
{
    if (!m_currentURL)
        return;
    setState(PlaybackState::of(PlaybackState::Kind::connecting));
    m_waitTimer.reset();
    setWaitingSeconds(0);
    setHasFirstFrame(false);

    const QString masked = Redaction::mask(*m_currentURL);
    if (m_retryCount == 0)
        logger().info(kPlayCategory, reason + u' ' + masked);
    else
        logger().info(kPlayCategory,
                      QStringLiteral("第 %1/%2 次重试 ").arg(m_retryCount).arg(kMaxRetries) + masked);

    // The old attempt ends before the new session exists, so its late reports already fail the
    // m_attempt test.
    endAttempt();
    // Kept so that decoderFailed() can resume the retry chain from where this attempt began.
    m_attemptRetryCount = m_retryCount;
    m_connectAnswered = false;
    m_failedWhileConnecting = false;
    m_retriesRanOut = false;
    m_attempt = m_pipeline->beginAttempt(m_env.makeSession(*m_currentURL, m_username, m_password));
}

void PlayerViewModel::connectFinished(Attempt attempt, const std::optional<RTSPError>& error)
{
    if (attempt != m_attempt)
        return;
    // A failed state reported before this answer was only noted and is acted on here. Success with
    // the flag set counts as a broken connection; an error schedules one retry whether or not the
    // flag is set.
    m_connectAnswered = true;
    if (!error) {
        // Success needs nothing more: the playing report does the rest, unless the
        // session already broke while the answer was on its way.
        if (m_failedWhileConnecting)
            connectionBroke();
        return;
    }
    attemptFailed(error->errorDescription());
}

void PlayerViewModel::decoderFailed(Attempt attempt, const QString& message)
{
    if (attempt != m_attempt)
        return;
    // Without its decoder the session shows nothing: it ends now rather than at the retry.
    m_waitTimer.reset();
    endAttempt();
    // Its answer to PLAY ended the retry chain, but it never showed a picture: the chain
    // goes on where this attempt took it up, so the retries run out as for a refused one.
    m_retryCount = m_attemptRetryCount;
    // Example: an attempt started at retry 2 reaches playing, which resets the count to 0; its
    // decoder then fails, the count goes back to 2, and scheduleRetry() arms retry 3.
    attemptFailed(message);
}

void PlayerViewModel::attemptFailed(const QString& description)
{
    // A retry is already armed by an earlier report of this attempt: only a debug line is logged,
    // so one failure never schedules twice.
    if (m_pendingRetry) {
        logger().debug(kPlayCategory, QStringLiteral("拉流失败（已安排重试）：") + description);
        return;
    }
    logger().error(kPlayCategory, QStringLiteral("拉流失败：") + description);
    scheduleRetry(description);
}

void PlayerViewModel::sessionStateReported(Attempt attempt, PlayerSession::State state)
{
    if (attempt != m_attempt)
        return;  // a replaced session reports its own end
    switch (state) {
    case PlayerSession::State::failed:
        if (m_connectAnswered)
            connectionBroke();
        else
            m_failedWhileConnecting = true;  // the connect's answer follows and decides
        break;
    case PlayerSession::State::playing:
        // Reaching playing resets the chain and stops the slow probe; clearing m_probeEnded lets a
        // later run-out start a new probe loop.
        m_retryCount = 0;
        m_probeTimer.reset();
        m_probeEnded = false;
        setState(PlaybackState::of(PlaybackState::Kind::playing));
        startFPSMeter();
        startWaitTicker();
        break;
    case PlayerSession::State::idle:
    case PlayerSession::State::connecting:
    case PlayerSession::State::ready:
        break;
    }
}

void PlayerViewModel::connectionBroke()
{
    logger().warn(kPlayCategory, QStringLiteral("连接中断"));
    scheduleRetry(QStringLiteral("连接中断"));
}

// ---- Retries and the slow probe ----

void PlayerViewModel::scheduleRetry(const QString& reason)
{
    // m_retriesRanOut is set at most once per attempt and cleared by startStream(), so an attempt
    // that runs out sets the failed state and starts the probe only once.
    if (m_pendingRetry || m_retriesRanOut)
        return;
    if (m_retryCount < kMaxRetries) {
        ++m_retryCount;
        m_pendingRetry = true;
        setState(PlaybackState::of(PlaybackState::Kind::connecting));
        // Delay in seconds: retry 1 waits 2, retry 2 waits 4, retry 3 and later wait 8.
        const int delay = std::min(1 << m_retryCount, 8);
        logger().warn(kPlayCategory,
                      QStringLiteral("%1 秒后自动重试（第 %2/%3 次）").arg(delay).arg(m_retryCount).arg(kMaxRetries));
        const std::uint64_t generation = m_generation;
        m_retryTimer = m_env.clock->start(Seconds(delay), false, [this, generation] { retryWoke(generation); });
        return;
    }
    // Out of retries: the state becomes failed, then the repeating slow probe starts.
    m_retriesRanOut = true;
    setState(PlaybackState::failed(reason));
    logger().error(kPlayCategory, QStringLiteral("已重试 %1 次仍未成功，转入 %2 秒慢速续探")
                                      .arg(kMaxRetries)
                                      .arg(int(kSlowProbeInterval.count())));
    startWatchdog();
}

void PlayerViewModel::retryWoke(std::uint64_t generation)
{
    // PlayerClock::Timer allows its handle to be reset from within its own callback.
    m_retryTimer.reset();
    m_pendingRetry = false;
    if (generation == m_generation)
        startStream(QStringLiteral("开始拉流"));
}

void PlayerViewModel::startWatchdog()
{
    if (m_probeTimer || m_probeEnded)
        return;  // one probe loop at a time
    const std::uint64_t generation = m_generation;
    m_probeTimer = m_env.clock->start(kSlowProbeInterval, true, [this, generation] { probeRound(generation); });
}

void PlayerViewModel::probeRound(std::uint64_t generation)
{
    if (generation != m_generation) {
        m_probeTimer.reset();
        m_probeEnded = true;
        return;
    }
    logger().info(kPlayCategory, QStringLiteral("慢速续探：重新尝试拉流"));
    // Each probe round starts a new retry chain; when that chain runs out again, startWatchdog()
    // finds the loop still running and leaves it.
    m_retryCount = 0;
    m_pendingRetry = false;
    startStream(QStringLiteral("开始拉流"));
}

// ---- Meters and the frame watchdog ----

void PlayerViewModel::startFPSMeter()
{
    // Assigning replaces, and so ends, any meter already running.
    m_frameTimer = m_env.clock->start(Seconds(1), true, [this] { meterTick(); });
}

void PlayerViewModel::meterTick()
{
    // takeFrameWindow() resets its count, so 25 pictures since the last tick are published as 25
    // fps.
    setFps(double(m_pipeline->takeFrameWindow()));
    // Read here rather than posted per picture: the decode worker's only hand-over to
    // this thread per picture is the display's.
    setDecodedFrames(m_pipeline->decodeCount());
    checkFrameWatchdog();
}

void PlayerViewModel::startWaitTicker()
{
    if (m_hasFirstFrame)
        return;
    m_waitTimer = m_env.clock->start(Seconds(1), true, [this] { waitTick(); });
}

void PlayerViewModel::waitTick()
{
    if (m_hasFirstFrame)
        return;
    setWaitingSeconds(m_waitingSeconds + 1);
    // Logs only at 5 and 15 seconds of waiting, not on every tick.
    if (m_waitingSeconds == 5 || m_waitingSeconds == 15)
        logger().warn(kPlayCategory,
                      QStringLiteral("已连接但 %1 秒未收到首帧，设备可能启动较慢或码流被占用").arg(m_waitingSeconds));
}

void PlayerViewModel::checkFrameWatchdog()
{
    // Judged only while playing and after a first picture has arrived.
    if (!m_hasFirstFrame || m_state.kind != PlaybackState::Kind::playing)
        return;
    const std::optional<Seconds> lastFrameAt = m_pipeline->lastFrameAt();
    // There is no picture time, as after clearLastFrame(), so nothing is judged until the next
    // picture.
    if (!lastFrameAt)
        return;
    const Seconds now = m_env.clock->now();
    if (!FrameWatchdog::isStale(lastFrameAt, now))
        return;
    logger().warn(kPlayCategory, QStringLiteral("帧看门狗：已 %1 秒没有收到新帧").arg(qint64((now - *lastFrameAt).count())) +
                                     QStringLiteral("（上游静默停推，TCP 未断），重建会话"));
    rebuildAfterStale();
}

void PlayerViewModel::rebuildAfterStale()
{
    const Seconds now = m_env.clock->now();
    // Count and budget are judged against the previous rebuild's time, before it is overwritten
    // below.
    const int count = FrameWatchdog::nextRebuildCount(m_consecutiveStaleRebuilds, m_lastStaleRebuildAt, now);
    const bool overBudget = FrameWatchdog::isOverBudget(count, m_lastStaleRebuildAt, now);
    m_consecutiveStaleRebuilds = count;
    m_lastStaleRebuildAt = now;
    // Cleared so the next tick does not judge the same old picture time stale again.
    m_pipeline->clearLastFrame();

    if (overBudget) {
        logger().error(kPlayCategory, QStringLiteral("%1 秒内已因停帧重建 %2 次，")
                                              .arg(int(FrameWatchdog::rebuildWindow.count()))
                                              .arg(count) +
                                          QStringLiteral("判定设备侧未恢复，转为 %1 秒慢速续探")
                                              .arg(int(kSlowProbeInterval.count())));
        // The stalled session keeps running: should pictures resume they are shown
        // until the next probe round replaces it.
        setState(PlaybackState::failed(QStringLiteral("画面已停止更新（设备可能已离线或过载）")));
        // startWatchdog() does nothing while a probe loop runs or after one has ended itself.
        startWatchdog();
        return;
    }
    logger().info(kPlayCategory,
                  QStringLiteral("因停帧重建会话（本窗口第 %1/%2 次）").arg(count).arg(FrameWatchdog::rebuildBudget));
    // A rebuild starts a fresh retry chain for the new attempt.
    m_retryCount = 0;
    m_pendingRetry = false;
    startStream(QStringLiteral("帧看门狗触发重建"));
}

// ---- Decoder reports ----

void PlayerViewModel::resolutionReported(Attempt attempt, int width, int height)
{
    if (attempt != m_attempt)
        return;
    setResolution({width, height});
    logger().info(kDecodeCategory, QStringLiteral("视频分辨率 %1×%2").arg(width).arg(height));
}

void PlayerViewModel::firstFrameQueued(Attempt attempt, int width, int height)
{
    if (attempt != m_attempt)
        return;
    setHasFirstFrame(true);
    m_waitTimer.reset();
    // The slot takes every picture and cannot fail: it is always rendering (1).
    logger().info(kRenderCategory, QStringLiteral("首帧已送入显示层（等待 %1s，status=1, error=无, bounds=%2×%3）")
                                       .arg(m_waitingSeconds)
                                       .arg(width)
                                       .arg(height));
}

// ---- Published state ----

template <typename T>
void PlayerViewModel::publish(T& field, const T& value, void (PlayerViewModel::*changed)())
{
    // Emits only on a real change: two setFps(0) calls in a row emit fpsChanged once.
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
}

void PlayerViewModel::setState(const PlaybackState& state)
{
    publish(m_state, state, &PlayerViewModel::stateChanged);
}

void PlayerViewModel::setResolution(QSize resolution)
{
    publish(m_resolution, resolution, &PlayerViewModel::resolutionChanged);
}

void PlayerViewModel::setDecodedFrames(quint64 frames)
{
    publish(m_decodedFrames, frames, &PlayerViewModel::decodedFramesChanged);
}

void PlayerViewModel::setFps(double fps)
{
    publish(m_fps, fps, &PlayerViewModel::fpsChanged);
}

void PlayerViewModel::setHasFirstFrame(bool hasFirstFrame)
{
    publish(m_hasFirstFrame, hasFirstFrame, &PlayerViewModel::hasFirstFrameChanged);
}

void PlayerViewModel::setWaitingSeconds(int seconds)
{
    publish(m_waitingSeconds, seconds, &PlayerViewModel::waitingSecondsChanged);
}
