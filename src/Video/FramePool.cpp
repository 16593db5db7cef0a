/*
 * Takes over a decoder's picture allocation. attach installs getBuffer, which sends software video
 * frames to fill and everything else to libavcodec's default allocator. fill rebuilds the pool
 * under the mutex whenever the format or dimensions change, then points every plane into one
 * pooled block at offsets that remake works out. allocate backs blocks of kHugePage or more with
 * huge-page-aligned, zeroed memory.
 */
#include "Video/FramePool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/macros.h>
#include <libavutil/pixdesc.h>
}

namespace {

// libavcodec's own pool leaves this much after each plane for SIMD reads past its end.
constexpr std::size_t kPlaneAlign = 64;
// Each plane is followed by at least this many spare bytes before the next 64-aligned start; for
// example, a 100-byte plane at offset 0 puts the next plane at 192.
constexpr std::size_t kPlaneSlack = 16 + kPlaneAlign - 1;

}  // namespace

FramePool::~FramePool()
{
    av_buffer_pool_uninit(&m_pool);
}

void FramePool::attach(AVCodecContext* context)
{
    // Only DR1 decoders accept caller buffers; any other context is left with its own allocator.
    if (!context || !context->codec || !(context->codec->capabilities & AV_CODEC_CAP_DR1))
        return;
    // The context's opaque field now holds this pool, so nothing else can use it on this context.
    context->opaque = this;
    context->get_buffer2 = &FramePool::getBuffer;
}

int FramePool::getBuffer(AVCodecContext* context, AVFrame* frame, int flags)
{
    auto* pool = static_cast<FramePool*>(context->opaque);
    // Audio, hardware frames and layouts fill rejects all fall back to the default allocator.
    if (pool && context->codec_type == AVMEDIA_TYPE_VIDEO && !context->hw_frames_ctx && pool->fill(context, frame))
        return 0;
    return avcodec_default_get_buffer2(context, frame, flags);
}

AVBufferRef* FramePool::allocate(std::size_t size)
{
    // Below a huge page there is nothing to gain, so a plain zeroed libavutil buffer serves.
    if (size < kHugePage)
        return av_buffer_allocz(size);
    // aligned_alloc wants a multiple of the alignment; for example, 3,200,000 bytes becomes
    // 4,194,304.
    const std::size_t rounded = FFALIGN(size, kHugePage);
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (!block)
        return nullptr;
    // Advice only: where the kernel has no transparent huge pages the block keeps small ones.
    madvise(block, rounded, MADV_HUGEPAGE);
    // Zeroed, as libavcodec's own pool hands them out.
    std::memset(block, 0, size);
    AVBufferRef* buffer =
        av_buffer_create(static_cast<std::uint8_t*>(block), size, [](void*, std::uint8_t* data) { std::free(data); },
                         nullptr, 0);
    // The block is freed here because no buffer took ownership of it.
    if (!buffer)
        std::free(block);
    return buffer;
}

bool FramePool::remake(AVCodecContext* context, const AVFrame* frame)
{
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // Hardware and paletted formats are left to libavcodec, as are empty pictures.
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) || frame->width <= 0 ||
        frame->height <= 0)
        return false;

    // The dimensions and row alignment libavcodec's own pool would use for this codec.
    int width = frame->width;
    int height = frame->height;
    int rowAlign[AV_NUM_DATA_POINTERS] = {};
    // Enlarges width and height to the codec's needs and fills each plane's row alignment.
    avcodec_align_dimensions2(context, &width, &height, rowAlign);
    int linesize[4] = {};
    for (bool aligned = false; !aligned;) {
        if (av_image_fill_linesizes(linesize, format, width) < 0)
            return false;
        // Widen by the lowest set bit until every row length is aligned.
        width += width & ~(width - 1);
        aligned = true;
        for (int i = 0; i < 4; ++i)
            aligned = aligned && linesize[i] % std::max(rowAlign[i], 1) == 0;
    }
    const ptrdiff_t strides[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
    std::size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, format, height, strides) < 0)
        return false;

    std::size_t total = 0;
    for (int i = 0; i < 4; ++i) {
        // An unused plane gets stride 0, which fill turns into a null data pointer.
        m_linesize[std::size_t(i)] = sizes[i] ? linesize[i] : 0;
        m_offset[std::size_t(i)] = total;
        if (sizes[i])
            total = FFALIGN(total + sizes[i] + kPlaneSlack, kPlaneAlign);
    }
    av_buffer_pool_uninit(&m_pool);  // buffers still out are freed as they come back
    m_pool = av_buffer_pool_init(total, &FramePool::allocate);
    m_format = frame->format;
    m_width = frame->width;
    m_height = frame->height;
    // The new format and size are recorded even if the pool failed; fill then sees no pool and
    // tries again on the next picture.
    return m_pool != nullptr;
}

bool FramePool::fill(AVCodecContext* context, AVFrame* frame)
{
    std::lock_guard lock(m_mutex);
    if ((frame->format != m_format || frame->width != m_width || frame->height != m_height || !m_pool) &&
        !remake(context, frame)) {
        // Clears the recorded format, so the next picture rebuilds instead of matching a failed
        // layout.
        m_format = -1;
        return false;
    }
    AVBufferRef* block = av_buffer_pool_get(m_pool);
    // An exhausted pool also falls back to the default allocator.
    if (!block)
        return false;
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        // Only the first four pointers can hold planes; the rest are cleared.
        const bool plane = i < 4 && m_linesize[std::size_t(i)] != 0;
        frame->data[i] = plane ? block->data + m_offset[std::size_t(i)] : nullptr;
        frame->linesize[i] = plane ? m_linesize[std::size_t(i)] : 0;
    }
    // One reference owns the whole block; when the frame drops it, the block returns to the pool.
    frame->buf[0] = block;
    frame->extended_data = frame->data;
    return true;
}
