// The live picture road's costs, each beside a reference measured in turns with it in
// the same run (several rounds, the ratio per round and the median): depacketizing
// beside memcpy of the same bytes; our decode path (depacketize, gather, decode, one
// thread) beside a plain libavcodec loop on one thread fed the clip's access units, in
// CPU time per frame; decode plus conversion to a tile beside decode alone; converting
// to the tile (scaled in YUV, then into RGB at 1:1) beside converting to full size and
// scaling after, and beside scaling straight into RGB in one libswscale pass.
#include "TestClips.h"

#include "Rtp/NALDepacketizer.h"
#include "Video/FrameScaler.h"
#include "Video/VideoDecoder.h"
#include "support/RoundRatios.h"

#include <QCoreApplication>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

using namespace cliptest;

namespace {

constexpr int kClipFrames = 250;
const QSize kTile(640, 360);

// The live road's conversion of a picture for a tile.
struct TileRoad {
    FrameScaler scaler;
    QImage tile{kTile, QImage::Format_RGB32};

    void convert(const AVFrame* frame) { scaler.convertInto(frame, {0, 0, frame->width, frame->height}, tile); }
};

struct Clip {
    QString path;
    std::vector<Bytes> accessUnits;
    Packetized packets;
    std::vector<VideoFrame> frames;  // a few decoded pictures for the conversion runs
};

Clip& clip()
{
    static Clip c = [] {
        Clip made;
        made.path = makeClip({false, 1920, 1080, kClipFrames, 4, 50});
        made.accessUnits = readAccessUnits(made.path);
        made.packets = packetize(made.accessUnits, false);
        VideoDecoder decoder(VideoDecoder::Codec::h264, 1);
        decoder.onFrame = [&](const VideoFrame& frame) {
            if (made.frames.size() < 10)
                made.frames.push_back(frame);
        };
        for (const RTPPacket& packet : made.packets.packets) {
            static H264Depacketizer depacketizer;
            for (const NALUnit& unit : depacketizer.depacketize(packet))
                decoder.feed(unit.data, unit.timestamp, unit.marker);
        }
        return made;
    }();
    return c;
}

// FU-A packets of 1400 bytes: the common case on a camera's main stream.
std::vector<RTPPacket> fragmentPackets()
{
    std::vector<RTPPacket> packets;
    std::mt19937 random(1);
    for (std::uint16_t i = 0; i < 1000; ++i) {
        RTPPacket p;
        p.sequence = i;
        p.timestamp = i / 50;
        p.payload.resize(1400);
        for (auto& b : p.payload)
            b = static_cast<std::uint8_t>(random());
        p.payload[0] = 0x7C;
        p.payload[1] = static_cast<std::uint8_t>((i % 50 == 0 ? 0x80 : 0) | (i % 50 == 49 ? 0x40 : 0) | 5);
        packets.push_back(std::move(p));
    }
    return packets;
}

void memcpyPayloads(const std::vector<RTPPacket>& packets, std::vector<std::uint8_t>& sink)
{
    std::size_t offset = 0;
    for (const RTPPacket& p : packets) {
        if (offset + p.payload.size() > sink.size())
            offset = 0;
        std::memcpy(sink.data() + offset, p.payload.data(), p.payload.size());
        offset += p.payload.size();
    }
    benchmark::DoNotOptimize(sink.data());
    benchmark::ClobberMemory();
}

void BM_DepacketizeAgainstMemcpy(benchmark::State& state)
{
    const auto packets = fragmentPackets();
    std::vector<std::uint8_t> sink(1400 * 50 + 64);
    H264Depacketizer depacketizer;
    RoundRatios rounds("depacketize", "memcpy of the payloads", "us per 1000 packets");
    for (auto _ : state) {
        const double ours = threadSecondsPerPass([&] {
            for (const RTPPacket& p : packets) {
                auto units = depacketizer.depacketize(p);
                benchmark::DoNotOptimize(units.data());
            }
        });
        const double copy = threadSecondsPerPass([&] { memcpyPayloads(packets, sink); });
        rounds.add(ours * 1e6, copy * 1e6);
        state.SetIterationTime(ours);
    }
    rounds.printMedian();
    state.counters["ratio"] = rounds.medianRatio();
}
BENCHMARK(BM_DepacketizeAgainstMemcpy)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Our road over the whole clip from its RTP packets; `convert` adds the tile
// conversion. Frames decoded.
std::size_t decodeClip(bool convert)
{
    const Clip& c = clip();
    H264Depacketizer depacketizer;
    TileRoad road;
    VideoDecoder decoder(VideoDecoder::Codec::h264, 1);
    std::size_t frames = 0;
    decoder.onFrame = [&](const VideoFrame& frame) {
        ++frames;
        if (convert)
            road.convert(frame.avFrame());
    };
    for (const RTPPacket& packet : c.packets.packets)
        for (const NALUnit& unit : depacketizer.depacketize(packet))
            decoder.feed(unit.data, unit.timestamp, unit.marker);
    return frames;
}

// The reference: libavcodec on one thread fed the clip's access units as its demuxer
// split them, no depacketizing or gathering. Frames decoded.
std::size_t libavcodecClip()
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::size_t frames = 0;
    const auto receive = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            ++frames;
            av_frame_unref(frame);
        }
    };
    if (avcodec_open2(context, codec, nullptr) == 0) {
        for (const Bytes& unit : clip().accessUnits) {
            if (av_new_packet(packet, int(unit.size())) != 0)
                break;
            std::memcpy(packet->data, unit.data(), unit.size());
            avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            receive();
        }
        avcodec_send_packet(context, nullptr);
        receive();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return frames;
}

// CPU milliseconds per frame of one run of `run` (which returns its frame count).
template <typename Run>
double msPerFrame(Run&& run)
{
    std::size_t frames = 0;
    const double seconds = threadSecondsPerPass([&] { frames = run(); }, 0);
    return seconds * 1000 / double(std::max<std::size_t>(frames, 1));
}

void BM_DecodeAgainstLibavcodec(benchmark::State& state)
{
    RoundRatios rounds("our decode road", "libavcodec loop, one thread", "ms CPU/frame");
    for (auto _ : state) {
        const double ours = msPerFrame([] { return decodeClip({}); });
        const double reference = msPerFrame(libavcodecClip);
        rounds.add(ours, reference);
        state.SetIterationTime(ours / 1000);
    }
    rounds.printMedian();
    state.counters["ratio"] = rounds.medianRatio();
}
BENCHMARK(BM_DecodeAgainstLibavcodec)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DecodeAndConvertAgainstDecode(benchmark::State& state)
{
    RoundRatios rounds("decode + conversion to a tile", "decode alone", "ms CPU/frame");
    for (auto _ : state) {
        const double both = msPerFrame([] { return decodeClip(true); });
        const double decode = msPerFrame([] { return decodeClip(false); });
        rounds.add(both, decode);
        state.SetIterationTime(both / 1000);
    }
    rounds.printMedian();
    state.counters["ratio"] = rounds.medianRatio();
}
BENCHMARK(BM_DecodeAndConvertAgainstDecode)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The tile road (YUV scaling, then RGB at 1:1) beside a reference converting the same
// pictures for the tile another way: `reference` takes a picture.
template <typename Reference>
void tileRoadAgainst(benchmark::State& state, const char* name, Reference&& reference)
{
    const auto& frames = clip().frames;
    TileRoad road;
    std::size_t i = 0;
    RoundRatios rounds("conversion to the tile (YUV scaling, then RGB at 1:1)", name, "ms/picture");
    for (auto _ : state) {
        const double ours = threadSecondsPerPass([&] { road.convert(frames[i++ % frames.size()].avFrame()); });
        const double theirs = threadSecondsPerPass([&] { reference(frames[i++ % frames.size()].avFrame()); });
        rounds.add(ours * 1000, theirs * 1000);
        state.SetIterationTime(ours);
    }
    rounds.printMedian();
    state.counters["ratio"] = rounds.medianRatio();
}

void BM_ConvertStraightAgainstFullThenScale(benchmark::State& state)
{
    FrameScaler full;
    tileRoadAgainst(state, "conversion to full size, then scaling", [&](const AVFrame* frame) {
        const QImage image = full.convert(frame, {0, 0, frame->width, frame->height}, {frame->width, frame->height});
        benchmark::DoNotOptimize(image.scaled(kTile, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    });
}
BENCHMARK(BM_ConvertStraightAgainstFullThenScale)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// libswscale scaling straight into RGB in one pass, with the road's filter.
struct OnePass {
    SwsContext* context = nullptr;
    QImage tile{kTile, QImage::Format_RGB32};

    ~OnePass() { sws_freeContext(context); }
    void convert(const AVFrame* frame)
    {
        const int flags = FrameScaler::filterFor({frame->width, frame->height}, kTile) == FrameScaler::Filter::fastBilinear
                              ? SWS_FAST_BILINEAR
                              : SWS_BILINEAR;
        context = sws_getCachedContext(context, frame->width, frame->height, AVPixelFormat(frame->format),
                                       kTile.width(), kTile.height(), AV_PIX_FMT_RGB32, flags, nullptr, nullptr, nullptr);
        std::uint8_t* out[4] = {tile.bits(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(tile.bytesPerLine()), 0, 0, 0};
        sws_scale(context, frame->data, frame->linesize, 0, frame->height, out, strides);
    }
};

void BM_TwoPassesAgainstOnePass(benchmark::State& state)
{
    OnePass straight;
    tileRoadAgainst(state, "scaling straight into RGB", [&](const AVFrame* frame) { straight.convert(frame); });
}
BENCHMARK(BM_TwoPassesAgainstOnePass)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (clip().frames.empty()) {
        std::fprintf(stderr, "could not make or decode the benchmark clip\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
