/*
 * Wraps a decoded AVFrame in a shared_ptr whose deleter calls av_frame_free. referencing() clones
 * the caller's frame into a new reference to the same buffers, and allocate() makes a frame with
 * buffers of its own; both return a null VideoFrame on any failure. The accessors read size and
 * pts from the shared frame, and writable() hands it out only while this VideoFrame is its sole
 * holder.
 */
#include "Video/VideoFrame.h"

extern "C" {
#include <libavutil/frame.h>
}

VideoFrame VideoFrame::referencing(const AVFrame* frame)
{
    VideoFrame out;
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return out;
    AVFrame* copy = av_frame_clone(frame);
    if (!copy)
        return out;
    out.m_frame.reset(copy, [](AVFrame* f) { av_frame_free(&f); });
    return out;
}

VideoFrame VideoFrame::allocate(int format, int width, int height)
{
    VideoFrame out;
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return out;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // Size and format are set before the check, so a bad size and a failed buffer allocation are
    // both freed through this one path.
    if (width <= 0 || height <= 0 || av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return out;
    }
    out.m_frame.reset(frame, [](AVFrame* f) { av_frame_free(&f); });
    return out;
}

AVFrame* VideoFrame::writable()
{
    // A count of one cannot rise behind our back: a new copy needs this one.
    return m_frame && m_frame.use_count() == 1 && av_frame_is_writable(m_frame.get()) ? m_frame.get() : nullptr;
}

int VideoFrame::width() const
{
    return m_frame ? m_frame->width : 0;
}

int VideoFrame::height() const
{
    return m_frame ? m_frame->height : 0;
}

std::uint32_t VideoFrame::timestamp() const
{
    // pts is 64-bit; the cast keeps only its low 32 bits.
    return m_frame ? static_cast<std::uint32_t>(m_frame->pts) : 0;
}
