#pragma once

#include <cstdint>
#include <memory>

struct AVFrame;

// One decoded picture, shared by reference: copies are cheap and the pixel buffers
// stay valid for as long as any copy lives, on any thread.
class VideoFrame {
public:
    VideoFrame() = default;
    // Takes a new reference to `frame`'s buffers; a null or empty frame gives a null VideoFrame.
    static VideoFrame referencing(const AVFrame* frame);
    // A new picture with buffers of its own, in `format` (an AVPixelFormat); null when
    // out of memory.
    static VideoFrame allocate(int format, int width, int height);

    bool isNull() const { return !m_frame; }
    const AVFrame* avFrame() const { return m_frame.get(); }
    // The picture to write into, while no other copy of it lives; else null.
    AVFrame* writable();
    int width() const;
    int height() const;
    // RTP timestamp of the access unit the picture was decoded from.
    std::uint32_t timestamp() const;

private:
    std::shared_ptr<AVFrame> m_frame;
};
