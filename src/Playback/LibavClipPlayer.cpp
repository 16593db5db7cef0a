#include "Playback/LibavClipPlayer.h"

#include "Playback/ClipDecodeLoop.h"
#include "Video/FrameSlot.h"

#include <utility>

extern "C" {
#include <libavutil/frame.h>
}

LibavClipPlayer::LibavClipPlayer(QObject* parent)
    : ClipPlayer(parent)
    , m_slot(new FrameSlot(this))
{
    // The loop's callbacks run on its thread; each hops to the GUI thread and is dropped
    // there when it is about a file no longer installed. Queued calls to a destroyed
    // player are discarded by Qt, and the loop is joined before the player goes.
    const auto onGui = [this](std::uint64_t generation, auto&& action) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, action = std::move(action)] {
                if (generation == m_generation && m_hasSource)
                    action();
            },
            Qt::QueuedConnection);
    };
    ClipDecodeLoop::Callbacks callbacks;
    callbacks.ready = [this, onGui](std::uint64_t generation, double duration) {
        onGui(generation, [this, duration] { emit statusChanged(Status::readyToPlay, duration, {}, {}); });
    };
    callbacks.failed = [this, onGui](std::uint64_t generation, const QString& error, const QString& detail) {
        onGui(generation, [this, error, detail] {
            m_slot->flushAndRemoveImage();  // no picture of an earlier clip under this one's name
            emit statusChanged(Status::failed, 0, error, detail);
        });
    };
    callbacks.time = [this, onGui](std::uint64_t generation, std::uint64_t seek, double seconds, bool) {
        // A time taken before the newest seek would pull the position back for a moment.
        onGui(generation, [this, seek, seconds] {
            if (seek == m_seekSerial)
                emit timeReported(seconds);
        });
    };
    callbacks.ended = [this, onGui](std::uint64_t generation) {
        onGui(generation, [this] {
            m_rate = 0;
            emit playedToEnd();
        });
    };
    callbacks.decoded = [this](std::uint64_t, const VideoFrame& frame) {
        m_ahead = {frame, m_slot->prepare(frame)};
    };
    callbacks.frame = [this](std::uint64_t generation, const VideoFrame& frame) {
        Ahead ahead = std::exchange(m_ahead, {});
        const bool prepared = !ahead.frame.isNull() && !frame.isNull() &&
                              ahead.frame.avFrame()->data[0] == frame.avFrame()->data[0];
        FrameSlot::Prepared picture = prepared ? std::move(ahead.prepared) : m_slot->prepare(frame);
        std::lock_guard gate(m_pictureGate);
        if (generation == m_pictureGeneration)
            m_slot->enqueue(frame, std::move(picture));
    };
    m_loop = std::make_unique<ClipDecodeLoop>(std::move(callbacks));
}

LibavClipPlayer::~LibavClipPlayer()
{
    m_loop.reset();  // joins the loop before the slot goes
}

void LibavClipPlayer::setSource(const QString& path)
{
    ++m_generation;
    m_seekSerial = 0;
    m_hasSource = !path.isEmpty();
    {
        std::lock_guard gate(m_pictureGate);
        m_pictureGeneration = m_generation;
        if (!m_hasSource)
            m_slot->flushAndRemoveImage();
    }
    m_loop->open(m_generation, path);
}

void LibavClipPlayer::setRate(float rate)
{
    m_rate = rate > 0 ? rate : 0;
    m_loop->setRate(m_rate);
}

void LibavClipPlayer::seek(double seconds, double tolerance)
{
    if (m_hasSource)
        m_loop->seek(m_generation, seconds, tolerance, ++m_seekSerial);
}
