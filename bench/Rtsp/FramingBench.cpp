// Framing plus RTP parsing of a recorded 1080p H.264 interleaved stream (everything a
// camera sends after PLAY), in bytes per second, beside memcpy of the same bytes.
#include "Rtsp/InterleavedFramer.h"
#include "Rtp/RTPPacket.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

// memcpy throughput of the recording, measured in this run as the reference.
double memcpyBytesPerSecond()
{
    static const double rate = [] {
        const auto& in = recording();
        std::vector<std::uint8_t> out(in.size());
        int rounds = 0;
        const auto start = std::chrono::steady_clock::now();
        auto elapsed = std::chrono::steady_clock::duration::zero();
        while (elapsed < std::chrono::milliseconds(300)) {
            copyOnce(in, out);
            ++rounds;
            elapsed = std::chrono::steady_clock::now() - start;
        }
        return double(in.size()) * rounds / std::chrono::duration<double>(elapsed).count();
    }();
    return rate;
}

void BM_Memcpy(benchmark::State& state)
{
    const auto& in = recording();
    std::vector<std::uint8_t> out(in.size());
    for (auto _ : state)
        copyOnce(in, out);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.size()));
}

void BM_FramingAndRTPParse(benchmark::State& state)
{
    const auto& in = recording();
    std::size_t packets = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        packets = frameOnce(in);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.size()));
    state.counters["packets"] = double(packets);
    state.counters["MB/s"] = double(in.size()) * double(state.iterations()) / seconds / 1e6;
    state.counters["memcpy_MB/s"] = memcpyBytesPerSecond() / 1e6;
    state.counters["ratio_vs_memcpy"] = (double(in.size()) * double(state.iterations()) / seconds) /
                                        memcpyBytesPerSecond();
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramingAndRTPParse)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
