/*
 * Hands the latest decoded picture from a producer thread to a display. prepare() reads the
 * surface and takes the spare buffer under m_mutex, then scales under m_convertMutex alone, so a
 * slow scale never blocks take(). enqueue() swaps in the frame and its scaled picture under
 * m_mutex, keeps the displaced scaled picture as the next spare, bumps the serial and emits
 * changed() only once until take() re-arms it.
 */
#include "Video/FrameSlot.h"

#include "Video/VideoPlacement.h"

void FrameSlot::enqueue(VideoFrame frame)
{
    // prepare() reads the frame by reference, so it has to run before the frame is moved into the
    // slot.
    Prepared prepared = prepare(frame);
    enqueue(std::move(frame), std::move(prepared));
}

void FrameSlot::flushAndRemoveImage()
{
    // A null frame still bumps the serial, so the view's key changes and it paints black.
    enqueue(VideoFrame(), {});
}

void FrameSlot::setSurface(Surface surface)
{
    std::lock_guard lock(m_mutex);
    m_surface = surface;
}

FrameSlot::Prepared FrameSlot::prepare(const VideoFrame& frame)
{
    Prepared out;
    VideoFrame canvas;
    {
        std::lock_guard lock(m_mutex);
        out.surface = m_surface;
        // Taken out so the scaler can reuse its buffers; on an early return below it is let go,
        // and later calls find no spare until an enqueue hands one back.
        canvas = std::exchange(m_spare, {});
    }
    if (frame.isNull() || out.surface.size.isEmpty())
        return {};
    const AVFrame* picture = frame.avFrame();
    const auto placement = VideoPlacement::forFrame(picture, out.surface.size, out.surface.fill);
    // A picture hardly larger than the surface gains little from scaling ahead: the
    // paint converts it straight into the window instead.
    const auto area = [](QSize size) { return qint64(size.width()) * size.height(); };
    // Example: source 1920×1080 (2,073,600) into 1280×720 (921,600, twice 1,843,200) is scaled
    // here; into 1600×900 (twice 2,880,000) it is left to the paint.
    if (placement.target.isEmpty() || area(placement.source.size()) < 2 * area(placement.target.size()))
        return {};
    // The spare's buffers are reused unless the display still holds it (a paint in progress).
    std::lock_guard lock(m_convertMutex);
    if (!m_scaler.scaleInYuv(picture, placement.source, placement.target.size(), canvas))
        return {};
    out.picture = std::move(canvas);
    out.at = placement.target;
    return out;
}

void FrameSlot::enqueue(VideoFrame frame, Prepared converted)
{
    bool notify = false;
    VideoFrame replaced;
    Prepared replacedPicture;
    {
        std::lock_guard lock(m_mutex);
        // m_taken starts true, so the first picture never counts as dropped, and neither does a
        // null frame.
        if (!m_taken && !m_frame.isNull())
            ++m_dropped;
        replaced = std::exchange(m_frame, std::move(frame));
        replacedPicture = std::exchange(m_converted, std::move(converted));
        if (!replacedPicture.picture.isNull())
            m_spare = replacedPicture.picture;
        ++m_serial;
        m_taken = false;
        // Only the first enqueue since the last take() emits; later ones just replace the waiting
        // picture.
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
    return {m_frame, m_serial, m_converted.picture, m_converted.at, m_converted.surface};
}
