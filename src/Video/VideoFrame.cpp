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
    return m_frame ? static_cast<std::uint32_t>(m_frame->pts) : 0;
}
