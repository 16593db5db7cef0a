#pragma once

#include "Rtp/NALDepacketizer.h"
#include "Rtp/RTPPacket.h"
#include "Rtsp/RTSPError.h"
#include "Player/PlayerClock.h"
#include "Player/PlayerDecodeQueue.h"
#include "Player/PlayerDecoder.h"
#include "Player/PlayerSession.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class FrameSlot;

// The part of a player that its session's threads and its decode worker share with the
// GUI thread: the current attempt's session and decoder, the depacketizers, the frame
// counters and the hand-over to the display. One lock guards it all. Everything that
// reaches the player from another thread goes through post(), which drops it once the
// player has detached.
//
// Each connection attempt has a number; reports and pictures of an attempt that is no
// longer current are dropped, so a replaced session can never disturb its successor.
class PlayerPipeline : public std::enable_shared_from_this<PlayerPipeline> {
public:
    using Seconds = PlayerClock::Seconds;
    using Attempt = std::uint64_t;

    // GUI-thread receivers of what the other threads report.
    struct Listener {
        std::function<void(Attempt, PlayerSession::State)> sessionState;
        std::function<void(Attempt, std::optional<RTSPError>)> connectFinished;
        std::function<void(Attempt, int width, int height)> resolutionChanged;
        std::function<void(Attempt, int width, int height)> firstFrameQueued;
        std::function<void(Attempt, const QString& message)> decoderFailed;
    };

    PlayerPipeline(std::shared_ptr<const PlayerClock> clock, PlayerDecoderFactory makeDecoder, FrameSlot* display);
    ~PlayerPipeline();

    // GUI thread. `receiver` lives on the GUI thread; the listener runs in its context.
    void attach(QObject* receiver, Listener listener);
    // Ends everything for good: no more posts, no more work, the decode worker joined.
    void shutdown();

    // GUI thread. Makes `session` current, sets its handlers and starts its connect()
    // on a thread of its own.
    Attempt beginAttempt(std::shared_ptr<PlayerSession> session);
    // Ends the current attempt: drops its decoder, queued work and frame state and hands
    // back its session, for the caller to tear down outside the lock.
    std::shared_ptr<PlayerSession> endAttempt();
    // Ends the decode worker until the next work arrives.
    void stopDecoding();
    bool isCurrent(Attempt attempt) const;

    // GUI thread, the meter: pictures since the last call, and the last picture's time.
    std::uint64_t takeFrameWindow();
    std::optional<Seconds> lastFrameAt() const;
    void clearLastFrame();
    // The current attempt's decoder count of pictures.
    std::uint64_t decodeCount() const;

    // Reader thread of the attempt's session.
    void handleRTP(Attempt attempt, const RTPPacket& packet);
    // Decode worker.
    void decode(DecodeWork& work);

    static bool isH265(const QString& codecName);

private:
    void post(std::function<void()> task);
    void createDecoder(PlayerDecoder::Codec codec);
    void enqueueFrame(Attempt attempt, const VideoFrame& frame);
    // Hands the gathered units of one access unit to the decode worker. Under m_frameLock.
    void pushPending();
    void startConnect(Attempt attempt, std::shared_ptr<PlayerSession> session);

    const std::shared_ptr<const PlayerClock> m_clock;
    const PlayerDecoderFactory m_makeDecoder;
    FrameSlot* const m_display;
    PlayerDecodeQueue m_queue;

    std::mutex m_postLock;
    QObject* m_receiver = nullptr;  // cleared by shutdown(), before the receiver goes
    Listener m_listener;

    mutable std::mutex m_frameLock;
    bool m_closed = false;
    Attempt m_attempt = 0;
    std::shared_ptr<PlayerSession> m_session;
    std::shared_ptr<PlayerDecoder> m_decoder;
    H264Depacketizer m_h264;
    H265Depacketizer m_h265;
    std::uint64_t m_framesInWindow = 0;
    std::optional<Seconds> m_lastFrameAt;
    bool m_firstFrameQueued = false;
    std::uint64_t m_decodeCount = 0;
    // The units of the access unit under way, gathered so that the decode worker is
    // woken once per picture instead of once per packet.
    std::vector<NALUnit> m_pending;
    std::size_t m_pendingBytes = 0;
    std::uint32_t m_pendingTimestamp = 0;
    PlayerDecoder::Codec m_pendingCodec = PlayerDecoder::Codec::h264;
};
