#include "Player/PlayerPipeline.h"

#include "Log/LogCenter.h"
#include "Video/FrameSlot.h"

#include <QMetaObject>

#include <pthread.h>

#include <thread>
#include <utility>

namespace {

const QString kDecodeCategory = QStringLiteral("解码");
// An access unit larger than this (a stream without markers whose timestamp never
// moves) is handed on in parts rather than gathered without bound.
constexpr std::size_t kMaxPendingBytes = 4 * 1024 * 1024;

}  // namespace

PlayerPipeline::PlayerPipeline(std::shared_ptr<const PlayerClock> clock, PlayerDecoderFactory makeDecoder,
                               FrameSlot* display)
    : m_clock(std::move(clock))
    , m_makeDecoder(std::move(makeDecoder))
    , m_display(display)
    , m_queue([this](DecodeWork& work) { decode(work); })
{
}

PlayerPipeline::~PlayerPipeline()
{
    shutdown();
}

void PlayerPipeline::attach(QObject* receiver, Listener listener)
{
    std::lock_guard lock(m_postLock);
    m_receiver = receiver;
    m_listener = std::move(listener);
}

void PlayerPipeline::shutdown()
{
    {
        std::lock_guard lock(m_postLock);
        m_receiver = nullptr;
    }
    std::shared_ptr<PlayerSession> session;
    std::shared_ptr<PlayerDecoder> decoder;
    {
        std::lock_guard lock(m_frameLock);
        m_closed = true;
        session = std::exchange(m_session, nullptr);
        decoder = std::exchange(m_decoder, nullptr);
    }
    m_queue.stop();
    if (session)
        session->teardown();
}

void PlayerPipeline::post(std::function<void()> task)
{
    std::lock_guard lock(m_postLock);
    if (m_receiver)
        QMetaObject::invokeMethod(m_receiver, std::move(task), Qt::QueuedConnection);
}

PlayerPipeline::Attempt PlayerPipeline::beginAttempt(std::shared_ptr<PlayerSession> session)
{
    Attempt attempt = 0;
    {
        std::lock_guard lock(m_frameLock);
        if (m_closed)
            return 0;
        attempt = ++m_attempt;
        m_session = session;
    }
    std::weak_ptr<PlayerPipeline> weak = weak_from_this();
    session->setHandlers(
        [weak, attempt](PlayerSession::State state) {
            if (auto self = weak.lock())
                self->post([raw = self.get(), attempt, state] { raw->m_listener.sessionState(attempt, state); });
        },
        [weak, attempt](RTPPacket packet) {
            if (auto self = weak.lock())
                self->handleRTP(attempt, packet);
        });
    startConnect(attempt, std::move(session));
    return attempt;
}

void PlayerPipeline::startConnect(Attempt attempt, std::shared_ptr<PlayerSession> session)
{
    std::weak_ptr<PlayerPipeline> weak = weak_from_this();
    // Detached: stop() must not wait for a connect in progress. teardown() cuts it short,
    // and the thread holds the session until connect() has returned.
    std::thread([weak, attempt, session = std::move(session)] {
        pthread_setname_np(pthread_self(), "vtl.connect");
        std::optional<RTSPError> error = session->connect();
        auto self = weak.lock();
        if (!self || !self->isCurrent(attempt)) {
            // Replaced while connecting: a session that got through must not live on.
            session->teardown();
            return;
        }
        self->post([raw = self.get(), attempt, error = std::move(error)] {
            raw->m_listener.connectFinished(attempt, error);
        });
    }).detach();
}

std::shared_ptr<PlayerSession> PlayerPipeline::endAttempt()
{
    std::shared_ptr<PlayerSession> session;
    std::shared_ptr<PlayerDecoder> decoder;
    {
        std::lock_guard lock(m_frameLock);
        ++m_attempt;  // nothing of the ended attempt is current any more
        session = std::exchange(m_session, nullptr);
        decoder = std::exchange(m_decoder, nullptr);
        m_lastFrameAt.reset();
        m_firstFrameQueued = false;
        m_decodeCount = 0;
        m_pending.clear();
        m_pendingBytes = 0;
    }
    m_queue.clear();
    return session;
}

void PlayerPipeline::stopDecoding()
{
    m_queue.stop();
}

bool PlayerPipeline::isCurrent(Attempt attempt) const
{
    std::lock_guard lock(m_frameLock);
    return !m_closed && m_session && attempt == m_attempt;
}

std::uint64_t PlayerPipeline::takeFrameWindow()
{
    std::lock_guard lock(m_frameLock);
    return std::exchange(m_framesInWindow, 0);
}

std::optional<PlayerPipeline::Seconds> PlayerPipeline::lastFrameAt() const
{
    std::lock_guard lock(m_frameLock);
    return m_lastFrameAt;
}

void PlayerPipeline::clearLastFrame()
{
    std::lock_guard lock(m_frameLock);
    m_lastFrameAt.reset();
}

bool PlayerPipeline::isH265(const QString& codecName)
{
    return codecName.contains(QLatin1String("H265")) || codecName.contains(QLatin1String("HEVC")) ||
           codecName.contains(QLatin1String("hvc"));
}

void PlayerPipeline::handleRTP(Attempt attempt, const RTPPacket& packet)
{
    // Held throughout, so the last packet of a replaced session and the first of its
    // successor never meet in a depacketizer.
    std::lock_guard lock(m_frameLock);
    if (m_closed || !m_session || attempt != m_attempt)
        return;
    if (packet.payloadType != m_session->videoPayloadType())
        return;
    const PlayerDecoder::Codec codec =
        isH265(m_session->videoCodec()) ? PlayerDecoder::Codec::h265 : PlayerDecoder::Codec::h264;
    if (!m_decoder)
        createDecoder(codec);
    std::vector<NALUnit> units =
        codec == PlayerDecoder::Codec::h265 ? m_h265.depacketize(packet) : m_h264.depacketize(packet);
    // A new timestamp starts the next access unit: what was gathered goes first. The
    // decoder would wait for that same sign before decoding, so nothing is held back.
    if (!m_pending.empty() && (packet.timestamp != m_pendingTimestamp || codec != m_pendingCodec))
        pushPending();
    for (NALUnit& unit : units) {
        m_pendingBytes += unit.data.size();
        m_pending.push_back(std::move(unit));
    }
    m_pendingTimestamp = packet.timestamp;
    m_pendingCodec = codec;
    if (packet.marker || m_pendingBytes >= kMaxPendingBytes)
        pushPending();
}

void PlayerPipeline::pushPending()
{
    if (m_pending.empty())
        return;
    m_queue.push(DecodeWork{m_decoder, m_pendingCodec, std::exchange(m_pending, {})});
    m_pendingBytes = 0;
}

void PlayerPipeline::createDecoder(PlayerDecoder::Codec codec)
{
    LogCenter::shared().info(kDecodeCategory, QStringLiteral("初始化解码器：") +
                                                  (codec == PlayerDecoder::Codec::h265 ? QStringLiteral("H.265/HEVC")
                                                                                       : QStringLiteral("H.264")));
    std::shared_ptr<PlayerDecoder> decoder = m_makeDecoder(codec);
    std::weak_ptr<PlayerPipeline> weak = weak_from_this();
    const Attempt attempt = m_attempt;
    decoder->setHandlers(
        [weak, attempt](const VideoFrame& frame) {
            if (auto self = weak.lock())
                self->enqueueFrame(attempt, frame);
        },
        [weak, attempt](int width, int height) {
            if (auto self = weak.lock())
                self->post([raw = self.get(), attempt, width, height] {
                    raw->m_listener.resolutionChanged(attempt, width, height);
                });
        },
        [weak, attempt](const QString& message) {
            if (auto self = weak.lock())
                self->post([raw = self.get(), attempt, message] { raw->m_listener.decoderFailed(attempt, message); });
        });
    decoder->configure(m_session->parameterSets());
    m_decoder = std::move(decoder);
}

void PlayerPipeline::decode(DecodeWork& work)
{
    {
        std::lock_guard lock(m_frameLock);
        if (m_closed || work.decoder != m_decoder)
            return;  // its attempt has ended
    }
    // Fed without the lock: dropping the decoder meanwhile never cuts a feed short.
    for (const NALUnit& unit : work.units)
        work.decoder->feed(unit.data, unit.timestamp, unit.marker);
    std::lock_guard lock(m_frameLock);
    if (work.decoder == m_decoder)
        m_decodeCount = work.decoder->decodeCount();
}

std::uint64_t PlayerPipeline::decodeCount() const
{
    std::lock_guard lock(m_frameLock);
    return m_decodeCount;
}

void PlayerPipeline::enqueueFrame(Attempt attempt, const VideoFrame& frame)
{
    int width = 0;
    int height = 0;
    {
        // Under the lock, so a picture of an ended attempt never lands after the flush
        // that ended it.
        std::lock_guard lock(m_frameLock);
        if (m_closed || attempt != m_attempt)
            return;
        m_lastFrameAt = m_clock->now();
        ++m_framesInWindow;
        // The slot always takes the picture; one the display has not shown yet is dropped.
        m_display->enqueue(frame);
        if (std::exchange(m_firstFrameQueued, true))
            return;
        width = frame.width();
        height = frame.height();
    }
    post([raw = this, attempt, width, height] { raw->m_listener.firstFrameQueued(attempt, width, height); });
}
