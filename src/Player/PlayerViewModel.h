#pragma once

#include "Rtsp/RTSPError.h"
#include "Player/PlayerClock.h"
#include "Player/PlayerDecoder.h"
#include "Player/PlayerPipeline.h"
#include "Player/PlayerSession.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class FrameSlot;

// Plays one live stream onto its display slot and keeps it alive: a failed attempt is
// retried after 2, 4, 8 and 8 s, then the stream is marked failed and probed again
// every 30 s; while playing, a 1 s meter measures the frame rate and runs the frame
// watchdog (10 s without a picture rebuilds the session; the fourth stall of a run,
// each within 120 s of the rebuild before, fails the stream instead).
//
// Public calls and every published change happen on the GUI thread. The session's
// reader thread depacketizes, one decode worker per player decodes, and what they
// produce reaches this object as posted tasks.
class PlayerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSize resolution READ resolution NOTIFY resolutionChanged)
    Q_PROPERTY(quint64 decodedFrames READ decodedFrames NOTIFY decodedFramesChanged)
    Q_PROPERTY(double fps READ fps NOTIFY fpsChanged)
    Q_PROPERTY(bool hasFirstFrame READ hasFirstFrame NOTIFY hasFirstFrameChanged)
    Q_PROPERTY(int waitingSeconds READ waitingSeconds NOTIFY waitingSecondsChanged)

public:
    struct PlaybackState {
        enum class Kind { idle, connecting, playing, failed };
        Kind kind = Kind::idle;
        QString message;  // the text to show, when failed

        static PlaybackState of(Kind kind) { return {kind, {}}; }
        static PlaybackState failed(const QString& message) { return {Kind::failed, message}; }
        bool operator==(const PlaybackState&) const = default;
    };

    // Where time, sessions and decoders come from.
    struct Environment {
        std::shared_ptr<PlayerClock> clock;
        PlayerSessionFactory makeSession;
        PlayerDecoderFactory makeDecoder;

        // Real time (scaled by `timeScale`), RTSPClient and the FFmpeg decoder.
        static Environment live(double timeScale = 1.0);
    };

    static constexpr int kMaxRetries = 4;
    static constexpr PlayerClock::Seconds kSlowProbeInterval{30.0};

    explicit PlayerViewModel(QObject* parent = nullptr);
    explicit PlayerViewModel(Environment environment, QObject* parent = nullptr);
    ~PlayerViewModel() override;

    // `url` may carry credentials; non-empty arguments win over them.
    void play(const QString& url, const QString& username = {}, const QString& password = {});
    // Ends everything the player runs and returns it to idle.
    void stop();
    // For a screen that cannot work out a stream address: shows failed, schedules nothing.
    void reportFailure(const QString& message);

    const PlaybackState& state() const { return m_state; }
    QSize resolution() const { return m_resolution; }
    quint64 decodedFrames() const { return m_decodedFrames; }
    double fps() const { return m_fps; }
    bool hasFirstFrame() const { return m_hasFirstFrame; }
    int waitingSeconds() const { return m_waitingSeconds; }

    // Lives as long as the player; hand it to a VideoDisplayView.
    FrameSlot* displayLayer() const { return m_display; }

signals:
    void stateChanged();
    void resolutionChanged();
    void decodedFramesChanged();
    void fpsChanged();
    void hasFirstFrameChanged();
    void waitingSecondsChanged();

private:
    using Seconds = PlayerClock::Seconds;
    using Attempt = PlayerPipeline::Attempt;

    void startStream(const QString& reason);
    void scheduleRetry(const QString& reason);
    void retryWoke(std::uint64_t generation);
    void startWatchdog();
    void probeRound(std::uint64_t generation);
    void startFPSMeter();
    void meterTick();
    void startWaitTicker();
    void waitTick();
    void checkFrameWatchdog();
    void rebuildAfterStale();
    void endAttempt();

    // Reports of the pipeline, on the GUI thread.
    void sessionStateReported(Attempt attempt, PlayerSession::State state);
    void connectionBroke();  // an established session ended: retry
    void connectFinished(Attempt attempt, const std::optional<RTSPError>& error);
    void decoderFailed(Attempt attempt, const QString& message);
    void attemptFailed(const QString& description);  // retry, or fail once the retries are used up
    void resolutionReported(Attempt attempt, int width, int height);
    void firstFrameQueued(Attempt attempt, int width, int height);

    // Changes a published field and tells its observers, when the value is new.
    template <typename T>
    void publish(T& field, const T& value, void (PlayerViewModel::*changed)());
    void setState(const PlaybackState& state);
    void setResolution(QSize resolution);
    void setDecodedFrames(quint64 frames);
    void setFps(double fps);
    void setHasFirstFrame(bool hasFirstFrame);
    void setWaitingSeconds(int seconds);

    Environment m_env;
    FrameSlot* m_display;
    std::shared_ptr<PlayerPipeline> m_pipeline;

    PlaybackState m_state;
    QSize m_resolution{0, 0};
    quint64 m_decodedFrames = 0;
    double m_fps = 0;
    bool m_hasFirstFrame = false;
    int m_waitingSeconds = 0;

    std::optional<QString> m_currentURL;
    QString m_username;
    QString m_password;  // memory only
    Attempt m_attempt = 0;
    // The attempt's connect has answered; a session that fails before that is reported
    // by the connect's own error, which names the cause.
    bool m_connectAnswered = false;
    bool m_failedWhileConnecting = false;
    bool m_retriesRanOut = false;  // until the next start: the run-out is reported once

    int m_retryCount = 0;
    int m_attemptRetryCount = 0;  // m_retryCount when the current attempt started
    bool m_pendingRetry = false;
    std::uint64_t m_generation = 0;
    std::unique_ptr<PlayerClock::Timer> m_retryTimer;
    std::unique_ptr<PlayerClock::Timer> m_probeTimer;
    bool m_probeEnded = false;  // a probe loop ended by a generation change until stop() or playing
    std::unique_ptr<PlayerClock::Timer> m_frameTimer;
    std::unique_ptr<PlayerClock::Timer> m_waitTimer;

    std::optional<Seconds> m_lastStaleRebuildAt;
    int m_consecutiveStaleRebuilds = 0;
};
