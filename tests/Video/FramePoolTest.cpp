/*
 * Checks FramePool against libavcodec's default buffers by decoding generated clips twice with a
 * bare decoding context, once with the pool attached and once without, then comparing visible
 * pixels, strides and block layout picture by picture. A second test decodes a stream whose size
 * changes midway and keeps its pictures after the pool and decoder are gone, comparing their
 * pixels with copies taken while both were alive.
 */
#include "TestClips.h"

#include "Video/FramePool.h"
#include "Video/VideoFrame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

using namespace cliptest;

namespace {

// Every picture of the clip's access units, decoded by a context that takes its buffers
// from `pool` (libavcodec's own pool when null).
std::vector<VideoFrame> decodeAll(const std::vector<Bytes>& accessUnits, bool h265, FramePool* pool)
{
    const AVCodec* codec = avcodec_find_decoder(h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    // Each libav object is freed by its own free function on every return path, the early ones
    // included.
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(avcodec_alloc_context3(codec),
                                                                       [](AVCodecContext* c) { avcodec_free_context(&c); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    std::vector<VideoFrame> pictures;
    // A failed allocation or open yields no pictures, which the callers' frame-count assertions
    // then report.
    if (!context || !packet || !frame)
        return pictures;
    context->thread_count = 1;
    // The pool is attached before avcodec_open2 opens the context.
    if (pool)
        pool->attach(context.get());
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return pictures;
    const auto drain = [&] {
        while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
            // The picture keeps its own reference through VideoFrame, so the unref only readies
            // the reused AVFrame for the next receive.
            pictures.push_back(VideoFrame::referencing(frame.get()));
            av_frame_unref(frame.get());
        }
    };
    for (const Bytes& unit : accessUnits) {
        if (av_new_packet(packet.get(), int(unit.size())) < 0)
            break;
        std::memcpy(packet->data, unit.data(), unit.size());
        avcodec_send_packet(context.get(), packet.get());
        av_packet_unref(packet.get());
        // Draining after every send keeps the output queue empty, so the next send is not turned
        // away for unread pictures.
        drain();
    }
    // A null packet puts the decoder into draining mode; the last drain collects the pictures it
    // still held.
    avcodec_send_packet(context.get(), nullptr);
    drain();
    return pictures;
}

// The visible pixels of every plane, row by row; empty for a picture of unknown format.
Bytes visiblePixels(const AVFrame* frame)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    Bytes pixels;
    if (!desc)
        return pixels;
    // The loop stops at the first absent plane, so formats with fewer than three planes also work.
    for (int plane = 0; plane < 3 && frame->data[plane]; ++plane) {
        // Chroma sizes round up: for the 322x242 yuv420p case both log2 factors are 1, giving
        // 161x121.
        const int width = plane ? AV_CEIL_RSHIFT(frame->width, desc->log2_chroma_w) : frame->width;
        const int height = plane ? AV_CEIL_RSHIFT(frame->height, desc->log2_chroma_h) : frame->height;
        for (int y = 0; y < height; ++y) {
            // Only width bytes of each row are copied, so padding past the visible row does not
            // enter the comparison.
            const std::uint8_t* row = frame->data[plane] + std::ptrdiff_t(y) * frame->linesize[plane];
            pixels.insert(pixels.end(), row, row + width);
        }
    }
    return pixels;
}

struct PoolCase {
    const char* name;
    ClipSpec spec;
    bool hugeBlocks;  // pictures of 2 MiB or more, on blocks aligned for huge pages
};

void PrintTo(const PoolCase& c, std::ostream* os)
{
    *os << c.name;
}

class FramePoolClip : public testing::TestWithParam<PoolCase> {};

}  // namespace

// The pool lays pictures out as libavcodec's own would, so decoding gives the same
// pixels; every picture's planes lie in its one block, and a large block is aligned for
// huge pages.
TEST_P(FramePoolClip, DecodesTheSamePixelsAsLibavcodecsOwnPool)
{
    const PoolCase& c = GetParam();
    const QString path = makeClip(c.spec);
    ASSERT_FALSE(path.isEmpty());
    const std::vector<Bytes> accessUnits = readAccessUnits(path);
    ASSERT_FALSE(accessUnits.empty());

    FramePool pool;
    const std::vector<VideoFrame> ours = decodeAll(accessUnits, c.spec.h265, &pool);
    const std::vector<VideoFrame> theirs = decodeAll(accessUnits, c.spec.h265, nullptr);
    ASSERT_EQ(ours.size(), std::size_t(c.spec.frames));
    ASSERT_EQ(theirs.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const AVFrame* picture = ours[i].avFrame();
        ASSERT_EQ(picture->width, c.spec.width);
        ASSERT_EQ(picture->height, c.spec.height);
        EXPECT_TRUE(visiblePixels(picture) == visiblePixels(theirs[i].avFrame())) << "picture " << i;
        // With no second buffer, all planes live in buf[0], the pool's one block.
        EXPECT_EQ(picture->buf[1], nullptr) << "picture " << i;
        for (int plane = 0; plane < 3; ++plane) {
            EXPECT_EQ(picture->linesize[plane], theirs[i].avFrame()->linesize[plane]) << "picture " << i;
            // Each plane must start inside the block and its first row must end inside it.
            EXPECT_GE(picture->data[plane], picture->buf[0]->data);
            EXPECT_LE(picture->data[plane] + std::ptrdiff_t(picture->linesize[plane]),
                      picture->buf[0]->data + picture->buf[0]->size);
        }
        if (c.hugeBlocks) {
            // Alignment is measured on the block's start, not on any plane.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(picture->buf[0]->data) % FramePool::kHugePage, 0u)
                << "picture " << i;
        }
    }
}

// One case per codec, plus an odd size whose chroma planes need rounding up.
const PoolCase kPoolCases[] = {
    {"h264 1080p, four slices", {false, 1920, 1080, 12, 4, 6}, true},
    {"h265 720p", {true, 1280, 720, 12, 1, 6}, false},
    {"h264 odd size 322x242", {false, 322, 242, 12, 1, 6}, false},
};

INSTANTIATE_TEST_SUITE_P(FramePool, FramePoolClip, testing::ValuesIn(kPoolCases));

// Pictures held past a change of size (the pool remade) and past the end of the pool
// and its decoder keep their pixels.
TEST(FramePool, HeldPicturesOutliveAResizeAndThePool)
{
    const QString large = makeClip({false, 640, 360, 6, 1, 6});
    const QString small = makeClip({false, 320, 240, 6, 1, 6});
    ASSERT_FALSE(large.isEmpty());
    ASSERT_FALSE(small.isEmpty());
    std::vector<Bytes> accessUnits = readAccessUnits(large);
    // Joining raw streams works because each clip begins with a key frame carrying repeated
    // headers, so the decoder switches to 320x240 at unit 6.
    for (Bytes& unit : readAccessUnits(small))
        accessUnits.push_back(std::move(unit));

    std::vector<VideoFrame> held;
    std::vector<Bytes> expected;
    {
        auto pool = std::make_unique<FramePool>();
        held = decodeAll(accessUnits, false, pool.get());
        // Six pictures from each clip.
        ASSERT_EQ(held.size(), 12u);
        EXPECT_EQ(held.front().width(), 640);
        EXPECT_EQ(held.back().width(), 320);
        for (const VideoFrame& picture : held)
            expected.push_back(visiblePixels(picture.avFrame()));
    }
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_TRUE(visiblePixels(held[i].avFrame()) == expected[i]) << "picture " << i;
}
