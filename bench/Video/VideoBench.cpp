// The live picture road's costs, each beside a reference measured in turns with it in
// the same run (several rounds, the ratio per round and the median): depacketizing
// beside memcpy of the same bytes; our decode path (depacketize, gather, decode, one
// thread) beside a plain libavcodec loop on one thread fed the clip's access units, in
// CPU time per frame; decode plus conversion to a tile beside decode alone; converting
// straight to the tile beside converting to full size and scaling after.
#include "TestClips.h"

#include "Rtp/NALDepacketizer.h"
#include "Video/FrameScaler.h"
#include "Video/VideoDecoder.h"
#include "support/RoundRatios.h"

#include <QCoreApplication>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

using namespace cliptest;

namespace {

constexpr int kClipFrames = 250;
const QSize kTile(640, 360);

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

// Our road over the whole clip from its RTP packets; convertTo non-empty adds the tile
// conversion. Frames decoded.
std::size_t decodeClip(QSize convertTo)
{
    const Clip& c = clip();
    H264Depacketizer depacketizer;
    FrameScaler scaler;
    VideoDecoder decoder(VideoDecoder::Codec::h264, 1);
    std::size_t frames = 0;
    decoder.onFrame = [&](const VideoFrame& frame) {
        ++frames;
        if (!convertTo.isEmpty())
            benchmark::DoNotOptimize(scaler.convert(frame.avFrame(), {0, 0, frame.width(), frame.height()}, convertTo));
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
        const double both = msPerFrame([] { return decodeClip(kTile); });
        const double decode = msPerFrame([] { return decodeClip({}); });
        rounds.add(both, decode);
        state.SetIterationTime(both / 1000);
    }
    rounds.printMedian();
    state.counters["ratio"] = rounds.medianRatio();
}
BENCHMARK(BM_DecodeAndConvertAgainstDecode)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ConvertStraightAgainstFullThenScale(benchmark::State& state)
{
    const auto& frames = clip().frames;
    FrameScaler straight;
    FrameScaler full;
    std::size_t i = 0;
    RoundRatios rounds("conversion straight to the tile", "conversion to full size, then scaling", "ms/picture");
    for (auto _ : state) {
        const double ours = threadSecondsPerPass([&] {
            const AVFrame* frame = frames[i++ % frames.size()].avFrame();
            benchmark::DoNotOptimize(straight.convert(frame, {0, 0, frame->width, frame->height}, kTile));
        });
        const double reference = threadSecondsPerPass([&] {
            const AVFrame* frame = frames[i++ % frames.size()].avFrame();
            const QImage image = full.convert(frame, {0, 0, frame->width, frame->height}, {frame->width, frame->height});
            benchmark::DoNotOptimize(image.scaled(kTile, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        });
        rounds.add(ours * 1000, reference * 1000);
        state.SetIterationTime(ours);
    }
    rounds.printMedian();
    state.counters["ratio"] = rounds.medianRatio();
}
BENCHMARK(BM_ConvertStraightAgainstFullThenScale)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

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
