// Six 640x360 players and one 1080p player against the local RTSP server, beside the
// same seven streams read by `ffmpeg -threads 1 -rtsp_transport tcp -i URL -f null -`
// processes, in turns, several rounds: CPU per decoded picture over the same window on
// both sides (ours after a warm-up; ffmpeg's start-up and probing, a one-frame run,
// taken out), the ratio per round and the median; resident memory per stream and its
// growth over the second half of our window. Run inside a network namespace of its own
// (unshare -n, loopback up).
#include "Player/PlayerViewModel.h"
#include "Video/FrameSlot.h"
#include "support/LiveBench.h"
#include "support/RoundRatios.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using namespace livebench;

constexpr int kFps = 25;  // the fixture server's rate
constexpr double kWarmup = 3;
constexpr double kWindow = 10;

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

struct Memory {
    double perStream = 0;
    double growthSecondHalf = 0;
};

// Our players; each picture is taken from its display slot as it arrives, as a display would.
CpuPerFrame ourPlayers(const QStringList& urls, Memory& memory)
{
    const double rssBefore = residentMegabytes();
    std::atomic<std::uint64_t> pictures{0};
    std::vector<std::unique_ptr<PlayerViewModel>> players;
    for (const QString& url : urls) {
        players.push_back(std::make_unique<PlayerViewModel>());
        FrameSlot* slot = players.back()->displayLayer();
        QObject::connect(slot, &FrameSlot::changed, slot, [slot, &pictures] {
            slot->take();
            ++pictures;
        }, Qt::DirectConnection);
        players.back()->play(url);
    }
    spin(kWarmup);
    const double framesBefore = double(pictures.load());
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    spin(kWindow / 2);
    const double rssHalfway = residentMegabytes();
    spin(kWindow / 2);
    const CpuPerFrame figure{cpuSeconds(RUSAGE_SELF) - cpuBefore, double(pictures.load()) - framesBefore};
    const double rssEnd = residentMegabytes();
    memory = {(rssEnd - rssBefore) / double(urls.size()), rssEnd - rssHalfway};
    players.clear();
    return figure;
}

// CPU of one ffmpeg per stream, side by side, each decoding `frames` pictures on one thread.
double ffmpegSeconds(const QStringList& urls, int frames)
{
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    std::vector<std::unique_ptr<QProcess>> tools;
    for (const QString& url : urls) {
        tools.push_back(std::make_unique<QProcess>());
        tools.back()->start(QStringLiteral("ffmpeg"), {"-v", "quiet", "-nostdin", "-threads", "1", "-rtsp_transport",
                                                       "tcp", "-i", url, "-frames:v", QString::number(frames), "-f",
                                                       "null", "-"});
    }
    for (auto& tool : tools)
        tool->waitForFinished(120000);
    return cpuSeconds(RUSAGE_CHILDREN) - before;
}

CpuPerFrame ffmpegReaders(const QStringList& urls)
{
    const int frames = int(kWindow * kFps);
    const double startup = ffmpegSeconds(urls, 1);
    const double whole = ffmpegSeconds(urls, frames);
    return {whole - startup, double(urls.size()) * (frames - 1)};
}

void BM_SevenPlayersAgainstFfmpeg(benchmark::State& state)
{
    FixtureServer small({640, 360}, 800);
    FixtureServer large({1920, 1080}, 4000);
    if (small.url().isEmpty() || large.url().isEmpty()) {
        state.SkipWithError("the RTSP fixture server did not start");
        return;
    }
    QStringList urls(6, small.url());
    urls << large.url();

    RoundRatios rounds("seven players", "seven ffmpeg -threads 1", "ms CPU/picture");
    Memory memory;
    for (auto _ : state) {
        CpuPerFrame ours, theirs;
        // Turns alternate which side goes first, so neither always meets a warmer machine.
        if (rounds.size() % 2 == 0) {
            ours = ourPlayers(urls, memory);
            theirs = ffmpegReaders(urls);
        } else {
            theirs = ffmpegReaders(urls);
            ours = ourPlayers(urls, memory);
        }
        rounds.add(ours.msPerFrame(), theirs.msPerFrame());
        state.SetIterationTime(ours.msPerFrame() / 1000);
        state.counters["pictures"] = ours.frames;
    }
    rounds.printMedian();
    state.counters["ms_per_picture"] = rounds.medianMeasured();
    state.counters["ffmpeg_ms_per_picture"] = rounds.medianReference();
    state.counters["ratio"] = rounds.medianRatio();
    state.counters["rss_mb_per_stream"] = memory.perStream;
    state.counters["rss_growth_mb_second_half"] = memory.growthSecondHalf;
}
BENCHMARK(BM_SevenPlayersAgainstFfmpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
