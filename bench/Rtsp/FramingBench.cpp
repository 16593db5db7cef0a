// Framing plus RTP parsing of a recorded 1080p H.264 interleaved stream (everything a
// camera sends after PLAY), in bytes per second, beside memcpy of the same bytes
// measured in turns with it.
#include "Rtp/RTPPacket.h"
#include "Rtsp/InterleavedFramer.h"
#include "support/RoundRatios.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::size_t kReceiveSize = 65536;  // what the reader asks recv() for

const std::vector<std::uint8_t>& recording()
{
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream in(VTL_RTSP_RECORDING, std::ios::binary);
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (data.empty())
            throw std::runtime_error("recording missing: " VTL_RTSP_RECORDING);
        return data;
    }();
    return bytes;
}

void copyOnce(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out)
{
    for (std::size_t at = 0; at < in.size(); at += kReceiveSize)
        std::memcpy(out.data() + at, in.data() + at, std::min(kReceiveSize, in.size() - at));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
}

std::size_t frameOnce(const std::vector<std::uint8_t>& in)
{
    InterleavedFramer framer;
    std::size_t packets = 0;
    for (std::size_t at = 0; at < in.size(); at += kReceiveSize) {
        framer.append({in.data() + at, std::min(kReceiveSize, in.size() - at)});
        while (auto item = framer.next()) {
            const auto* frame = std::get_if<InterleavedFramer::Frame>(&*item);
            if (frame && frame->channel % 2 == 0) {
                auto packet = RTPPacket::parse(frame->payload);
                benchmark::DoNotOptimize(packet);
                packets += packet.has_value();
            }
        }
    }
    if (framer.pendingBytes() != 0)
        throw std::runtime_error("recording does not end on a frame boundary");
    return packets;
}

// Framing and parsing beside memcpy of the same bytes, in turns, several rounds.
void BM_FramingAgainstMemcpy(benchmark::State& state)
{
    const auto& in = recording();
    std::vector<std::uint8_t> out(in.size());
    RoundRatios rounds("framing + RTP parse", "memcpy", "ms per recording");
    std::size_t packets = 0;
    for (auto _ : state) {
        const double framing = threadSecondsPerPass([&] { packets = frameOnce(in); });
        const double copy = threadSecondsPerPass([&] { copyOnce(in, out); });
        rounds.add(framing * 1000, copy * 1000);
        state.SetIterationTime(framing);
    }
    rounds.printMedian();
    state.counters["packets"] = double(packets);
    state.counters["MB/s"] = double(in.size()) / (rounds.medianMeasured() / 1000) / 1e6;
    state.counters["memcpy_MB/s"] = double(in.size()) / (rounds.medianReference() / 1000) / 1e6;
    state.counters["ratio"] = rounds.medianRatio();
}
BENCHMARK(BM_FramingAgainstMemcpy)->Iterations(7)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
