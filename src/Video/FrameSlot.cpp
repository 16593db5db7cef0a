#include "Video/FrameSlot.h"

void FrameSlot::enqueue(VideoFrame frame)
{
    publish(std::move(frame));
}

void FrameSlot::flushAndRemoveImage()
{
    publish(VideoFrame());
}

void FrameSlot::publish(VideoFrame frame)
{
    bool notify = false;
    VideoFrame replaced;
    {
        std::lock_guard lock(m_mutex);
        if (!m_taken && !m_frame.isNull())
            ++m_dropped;
        replaced = std::exchange(m_frame, std::move(frame));
        ++m_serial;
        m_taken = false;
        notify = !std::exchange(m_notified, true);
    }
    // `replaced` releases its buffers outside the lock.
    if (notify)
        emit changed();
}

std::uint64_t FrameSlot::droppedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

FrameSlot::Snapshot FrameSlot::take()
{
    std::lock_guard lock(m_mutex);
    m_taken = true;
    m_notified = false;
    return {m_frame, m_serial};
}
