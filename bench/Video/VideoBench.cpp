// The live picture road's costs, each beside a reference measured in the same run:
// depacketizing beside memcpy of the same bytes; our decode path (depacketize,
// gather, decode, one thread) beside `ffmpeg -threads 1 -i clip -f null -` on the same
// clip, in CPU time per frame; decode plus conversion to a tile beside decode alone;
// converting straight to the tile beside converting to full size and scaling after.
#include "TestClips.h"

#include "Rtp/NALDepacketizer.h"
#include "Video/FrameScaler.h"
#include "Video/VideoDecoder.h"
#include "support/RatioReporter.h"

#include <QCoreApplication>
#include <QProcess>

extern "C" {
#include <libavutil/frame.h>
}

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstring>
#include <ctime>
#include <random>

using namespace cliptest;

namespace {

constexpr int kClipFrames = 250;
const QSize kTile(640, 360);

struct Clip {
    QString path;
    Packetized packets;
    std::vector<VideoFrame> frames;  // a few decoded pictures for the conversion runs
};

Clip& clip()
{
    static Clip c = [] {
        Clip made;
        made.path = makeClip({false, 1920, 1080, kClipFrames, 4, 50});
        made.packets = packetize(readAccessUnits(made.path), false);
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

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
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

void BM_MemcpyPayloads(benchmark::State& state)
{
    const auto packets = fragmentPackets();
    std::vector<std::uint8_t> sink(1400 * 50 + 64);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::size_t offset = 0;
        for (const RTPPacket& p : packets) {
            if (offset + p.payload.size() > sink.size())
                offset = 0;
            std::memcpy(sink.data() + offset, p.payload.data(), p.payload.size());
            offset += p.payload.size();
            bytes += p.payload.size();
        }
        benchmark::DoNotOptimize(sink.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_MemcpyPayloads);

void BM_DepacketizeFragments(benchmark::State& state)
{
    const auto packets = fragmentPackets();
    H264Depacketizer depacketizer;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const RTPPacket& p : packets) {
            auto units = depacketizer.depacketize(p);
            benchmark::DoNotOptimize(units.data());
            bytes += p.payload.size();
        }
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_DepacketizeFragments);

// Reference: the ffmpeg tool decoding the same clip on one thread (child CPU time).
void BM_FfmpegToolDecodePerFrame(benchmark::State& state)
{
    const QString path = clip().path;
    for (auto _ : state) {
        const double before = childCpuSeconds();
        QProcess::execute(QStringLiteral("ffmpeg"), {"-v", "quiet", "-threads", "1", "-i", path, "-f", "null", "-"});
        state.SetIterationTime((childCpuSeconds() - before) / kClipFrames);
    }
}
BENCHMARK(BM_FfmpegToolDecodePerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Decodes the whole clip from RTP packets; convertTo non-empty adds the tile conversion.
void decodeClip(benchmark::State& state, QSize convertTo)
{
    const Clip& c = clip();
    for (auto _ : state) {
        const double before = processCpuSeconds();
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
        state.SetIterationTime((processCpuSeconds() - before) / std::max<std::size_t>(frames, 1));
    }
}

void BM_OurDecodePerFrame(benchmark::State& state)
{
    decodeClip(state, {});
}
BENCHMARK(BM_OurDecodePerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OurDecodeAndConvertPerFrame(benchmark::State& state)
{
    decodeClip(state, kTile);
}
BENCHMARK(BM_OurDecodeAndConvertPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConvertStraightToTile(benchmark::State& state)
{
    const auto& frames = clip().frames;
    FrameScaler scaler;
    std::size_t i = 0;
    for (auto _ : state) {
        const AVFrame* frame = frames[i++ % frames.size()].avFrame();
        benchmark::DoNotOptimize(scaler.convert(frame, {0, 0, frame->width, frame->height}, kTile));
    }
}
BENCHMARK(BM_ConvertStraightToTile)->Unit(benchmark::kMillisecond);

void BM_ConvertFullThenScale(benchmark::State& state)
{
    const auto& frames = clip().frames;
    FrameScaler scaler;
    std::size_t i = 0;
    for (auto _ : state) {
        const AVFrame* frame = frames[i++ % frames.size()].avFrame();
        const QImage full = scaler.convert(frame, {0, 0, frame->width, frame->height}, {frame->width, frame->height});
        benchmark::DoNotOptimize(full.scaled(kTile, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}
BENCHMARK(BM_ConvertFullThenScale)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (clip().frames.empty()) {
        std::fprintf(stderr, "could not make or decode the benchmark clip\n");
        return 1;
    }
    RatioReporter reporter;
    reporter.addRatio("BM_DepacketizeFragments", "BM_MemcpyPayloads");
    reporter.addRatio("BM_OurDecodePerFrame/iterations:3/manual_time", "BM_FfmpegToolDecodePerFrame/iterations:3/manual_time");
    reporter.addRatio("BM_OurDecodeAndConvertPerFrame/iterations:3/manual_time", "BM_OurDecodePerFrame/iterations:3/manual_time");
    reporter.addRatio("BM_ConvertStraightToTile", "BM_ConvertFullThenScale");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
