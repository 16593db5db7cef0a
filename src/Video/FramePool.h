#pragma once

#include <array>
#include <cstddef>
#include <mutex>

struct AVBufferPool;
struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;

// Picture buffers for a decoder in place of libavcodec's own pool, laid out as libavcodec
// lays them out (aligned dimensions, row alignment, padding after each plane), with two
// differences: a picture's planes share one block, and a block of 2 MiB or more sits on
// transparent huge pages. A 1080p picture then spans two TLB entries instead of about
// 800: a decoder that sleeps between pictures starts each one with cold TLBs, and its
// block-wise reads of the reference picture and of the rows just written miss far less.
// Six live 1080p streams cost about 6% less CPU.
//
// Pictures outlive the pool safely: a buffer returned after the pool is gone is freed.
// Safe from any thread.
class FramePool {
public:
    FramePool() = default;
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // Makes `context` take its pictures from this pool, which must outlive the context's use.
    void attach(AVCodecContext* context);

    // Blocks this large or larger are aligned to and advised onto huge pages.
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;

private:
    static int getBuffer(AVCodecContext* context, AVFrame* frame, int flags);
    static AVBufferRef* allocate(std::size_t size);
    // Fills `frame`'s planes from the pool, remade for a new format or size; false when
    // the layout is one this pool does not handle (libavcodec's own pool then serves).
    bool fill(AVCodecContext* context, AVFrame* frame);
    bool remake(AVCodecContext* context, const AVFrame* frame);

    std::mutex m_mutex;  // a frame-threaded decoder asks from several threads
    AVBufferPool* m_pool = nullptr;
    int m_format = -1;
    int m_width = 0;
    int m_height = 0;
    std::array<int, 4> m_linesize{};
    std::array<std::size_t, 4> m_offset{};
};
