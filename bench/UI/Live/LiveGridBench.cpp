// The live screens' cost per displayed frame, each beside a reference doing the same
// work, measured in turns in the same run (see docs/DEVELOPING.md, "Benchmarks"):
// - six 640x360 tiles of one stream, at 1080p and at 640x360 sources, beside GStreamer
//   (six chains rtspsrc ! rtph264depay ! avdec_h264 max-threads=1 ! videoscale !
//   videoconvert ! ximagesink into windows of the tile's size, gst_grid_reference.py);
// - one 1080p stream in a 1280x720 single view beside `ffmpeg -threads 1` decoding and
//   scaling (libswscale) the same stream to the view's size, its start-up (a one-frame
//   run) taken out.
// - one stream at several view sizes (odd, not whole runs of 16), each beside the
//   aligned size next to it, in turns: the single view (1080p source, fit) and a grid
//   tile (640x360 source, fill, as the grid shows its tiles); each size's cost as a
//   ratio to its aligned size's.
// CPU is user+sys of the whole process over the same window on both sides; frames are
// those shown (ours: pictures painted; GStreamer: the sinks' rendered count).
// Needs an X display (Xvfb) and runs inside a network namespace of its own:
// scripts/bench-live.sh.
#include "Core/CameraDevice.h"
#include "Player/PlayerViewModel.h"
#include "UI/Live/LiveEnvironment.h"
#include "UI/Live/MonitorCell.h"
#include "UI/Live/TilePictureView.h"
#include "Video/FrameScaler.h"
#include "Video/FrameSlot.h"
#include "Video/VideoDisplayView.h"
#include "support/LiveBench.h"
#include "support/RoundRatios.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QProcess>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using namespace livebench;

constexpr int kTiles = 6;
constexpr int kFps = 25;  // the fixture server's rate
const QSize kTile(640, 360);
const QSize kSingleView(1280, 720);
const std::filesystem::path kSource(VTL_SOURCE_DIR);

// VTL_BENCH_WARMUP, VTL_BENCH_SECONDS: seconds before and of each measured window.
const double kWarmup = setting("VTL_BENCH_WARMUP", 3);
const double kWindow = setting("VTL_BENCH_SECONDS", 10);
// VTL_BENCH_ROUNDS: turns of each side per benchmark.
const int kRounds = int(setting("VTL_BENCH_ROUNDS", 3));

FixtureServer& server(int height)
{
    static std::map<int, std::unique_ptr<FixtureServer>> servers;
    auto& slot = servers[height];
    if (!slot)
        slot = height >= 1080 ? std::make_unique<FixtureServer>(QSize(1920, 1080), 4000, true)
                              : std::make_unique<FixtureServer>(QSize(640, 360), 800, true);
    return *slot;
}

// Six tiles of 640x360 in three columns, as the grid lays them out, each with its name.
std::vector<MonitorCell*> makeGrid(QWidget& grid, const QStringList& names, const QStringList& urls)
{
    auto* layout = new QGridLayout(&grid);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    std::vector<MonitorCell*> tiles;
    for (int i = 0; i < kTiles; ++i) {
        CameraDevice device;
        device.name = names.value(i);
        device.rtspURL = urls.value(i);
        device.subStreamURL = urls.value(i);
        tiles.push_back(new MonitorCell(device, true, true, nullptr, [] {}, LiveEnvironment::live(), &grid));
        tiles.back()->setFixedSize(kTile);
        layout->addWidget(tiles.back(), i / 3, i % 3);
    }
    grid.show();
    return tiles;
}

// Pictures each tile showed and those a newer picture replaced before they were painted,
// over one measured window; printed per tile as "shown/replaced".
struct TileCounts {
    std::vector<std::uint64_t> shown;
    std::vector<std::uint64_t> replaced;

    double totalShown() const { return double(std::accumulate(shown.begin(), shown.end(), std::uint64_t(0))); }
    void print(const char* side) const
    {
        std::printf("  %s pictures per tile, shown/replaced:", side);
        for (std::size_t i = 0; i < shown.size(); ++i)
            std::printf(" %llu/%llu", static_cast<unsigned long long>(shown[i]),
                        static_cast<unsigned long long>(i < replaced.size() ? replaced[i] : 0));
        std::printf("\n");
        std::fflush(stdout);
    }
};

TileCounts tileCounts(const std::vector<MonitorCell*>& tiles)
{
    TileCounts counts;
    for (MonitorCell* tile : tiles) {
        counts.shown.push_back(tile->display()->convertedFrames());
        counts.replaced.push_back(tile->player()->displayLayer()->droppedFrames());
    }
    return counts;
}

CpuPerFrame ourGrid(const QString& url)
{
    QWidget grid;
    QStringList names;
    for (int i = 0; i < kTiles; ++i)
        names << QStringLiteral("cam%1").arg(i);
    const std::vector<MonitorCell*> tiles = makeGrid(grid, names, QStringList(kTiles, url));
    spin(kWarmup);
    const TileCounts before = tileCounts(tiles);
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    spin(kWindow);
    const double cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    TileCounts window = tileCounts(tiles);
    for (std::size_t i = 0; i < window.shown.size(); ++i) {
        window.shown[i] -= before.shown[i];
        window.replaced[i] -= before.replaced[i];
    }
    window.print("ours");
    return {cpu, window.totalShown()};
}

CpuPerFrame gstreamerGrid(const QString& url)
{
    QProcess reference;
    reference.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reference.start(QStringLiteral("/usr/bin/python3"),
                    {QString::fromStdString((kSource / "bench/UI/Live/gst_grid_reference.py").string()), "--url", url, "--tiles",
                     QString::number(kTiles), "--width", QString::number(kTile.width()), "--height",
                     QString::number(kTile.height()), "--warmup", QString::number(kWarmup), "--seconds",
                     QString::number(kWindow)});
    reference.waitForFinished(int((kWarmup + kWindow) * 1000) + 60000);
    const QString out = QString::fromUtf8(reference.readAllStandardOutput());
    const auto match = QRegularExpression(QStringLiteral("RESULT frames=(\\d+) cpu=([0-9.]+)")).match(out);
    if (!match.hasMatch()) {
        std::fprintf(stderr, "GStreamer reference gave no result: %s\n", qPrintable(out));
        return {};
    }
    // "TILE shown=<n> dropped=<n>" per sink: rendered, and dropped as late by the sink.
    TileCounts counts;
    auto tiles = QRegularExpression(QStringLiteral("TILE shown=(\\d+) dropped=(\\d+)")).globalMatch(out);
    while (tiles.hasNext()) {
        const auto tile = tiles.next();
        counts.shown.push_back(tile.captured(1).toULongLong());
        counts.replaced.push_back(tile.captured(2).toULongLong());
    }
    counts.print("GStreamer");
    return {match.captured(2).toDouble(), match.captured(1).toDouble()};
}

void BM_GridAgainstGStreamer(benchmark::State& state)
{
    const int height = int(state.range(0));
    const QString url = server(height).url();
    if (url.isEmpty()) {
        state.SkipWithError("the RTSP fixture server did not start");
        return;
    }
    RoundRatios rounds("grid of six, " + std::string(height >= 1080 ? "1080p" : "640x360") + " source", "GStreamer",
                       "ms CPU/frame");
    for (auto _ : state) {
        const auto [ours, theirs] =
            takeTurns(rounds.size(), [&] { return ourGrid(url); }, [&] { return gstreamerGrid(url); });
        rounds.add(ours.msPerFrame(), theirs.msPerFrame());
        state.SetIterationTime(ours.msPerFrame() / 1000);
        state.counters["frames"] = ours.frames;
        state.counters["gst_frames"] = theirs.frames;
    }
    rounds.printMedian();
    state.counters["ms_per_frame"] = rounds.medianMeasured();
    state.counters["gst_ms_per_frame"] = rounds.medianReference();
    state.counters["ratio"] = rounds.medianRatio();
}
BENCHMARK(BM_GridAgainstGStreamer)->Arg(1080)->Arg(360)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

CpuPerFrame ourSingleView(const QString& url)
{
    PlayerViewModel player;
    VideoDisplayView view(player.displayLayer(), false);
    view.setFixedSize(kSingleView);
    view.show();
    player.play(url);
    spin(kWarmup);
    const double framesBefore = double(view.convertedFrames());
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    spin(kWindow);
    CpuPerFrame figure{cpuSeconds(RUSAGE_SELF) - cpuBefore, double(view.convertedFrames()) - framesBefore};
    player.stop();
    return figure;
}

// CPU of one `ffmpeg -threads 1` run that decodes `frames` pictures and scales each to the
// view's size with the filter our surface picks for it.
double ffmpegSeconds(const QString& url, int frames)
{
    const char* filter = FrameScaler::filterFor({1920, 1080}, kSingleView) == FrameScaler::Filter::fastBilinear
                             ? "fast_bilinear"
                             : "bilinear";
    const QString scale = QStringLiteral("scale=%1:%2:flags=%3,format=bgra")
                              .arg(kSingleView.width())
                              .arg(kSingleView.height())
                              .arg(QLatin1String(filter));
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    QProcess::execute(QStringLiteral("ffmpeg"),
                      {"-v", "error", "-nostdin", "-threads", "1", "-rtsp_transport", "tcp", "-i", url, "-frames:v",
                       QString::number(frames), "-filter_threads", "1", "-filter_complex_threads", "1", "-vf", scale,
                       "-f", "null", "-"});
    return cpuSeconds(RUSAGE_CHILDREN) - before;
}

CpuPerFrame ffmpegSingleView(const QString& url)
{
    const int frames = int(kWindow * kFps);
    const double startup = ffmpegSeconds(url, 1);
    const double whole = ffmpegSeconds(url, frames);
    return {whole - startup, double(frames - 1)};
}

void BM_SingleViewAgainstFfmpeg(benchmark::State& state)
{
    const QString url = server(1080).url();
    if (url.isEmpty()) {
        state.SkipWithError("the RTSP fixture server did not start");
        return;
    }
    RoundRatios rounds("single view, 1080p source", "ffmpeg -threads 1 + swscale", "ms CPU/frame");
    for (auto _ : state) {
        const CpuPerFrame ours = ourSingleView(url);
        const CpuPerFrame theirs = ffmpegSingleView(url);
        rounds.add(ours.msPerFrame(), theirs.msPerFrame());
        state.SetIterationTime(ours.msPerFrame() / 1000);
        state.counters["frames"] = ours.frames;
    }
    rounds.printMedian();
    state.counters["ms_per_frame"] = rounds.medianMeasured();
    state.counters["ffmpeg_ms_per_frame"] = rounds.medianReference();
    state.counters["ratio"] = rounds.medianRatio();
}
BENCHMARK(BM_SingleViewAgainstFfmpeg)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

// One player shown by `view` at each size in turn, kept playing between the sizes: after
// a resize the view takes a second to settle before the measured window.
template <typename View>
void viewAtEverySize(benchmark::State& state, int sourceHeight, const std::string& what,
                     const std::vector<SizeAgainstAligned>& sizes, bool fill)
{
    const QString url = server(sourceHeight).url();
    if (url.isEmpty()) {
        state.SkipWithError("the RTSP fixture server did not start");
        return;
    }
    PlayerViewModel player;
    View view(player.displayLayer(), fill);
    view.setFixedSize(sizes.front().aligned);
    view.show();
    player.play(url);
    spin(kWarmup);
    std::vector<RoundRatios> ratios = sizeRatios(what, sizes);
    const auto measure = [&](QSize size) {
        view.setFixedSize(size);
        spin(1);
        const double framesBefore = double(view.convertedFrames());
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        spin(kWindow);
        return CpuPerFrame{cpuSeconds(RUSAGE_SELF) - cpuBefore, double(view.convertedFrames()) - framesBefore};
    };
    for (auto _ : state)
        sizesInTurn(ratios, sizes, measure);
    player.stop();
    state.counters["worst_ratio"] = printMedians(ratios);
}

// The picture one pixel narrower and lower than 1280x720, one wider and higher, and the
// playback screen's 1307x735 beside 1312x738.
const std::vector<SizeAgainstAligned> kViewSizes{
    {{1279, 719}, {1280, 720}}, {{1281, 721}, {1280, 720}}, {{1307, 735}, {1312, 738}}};

void BM_SingleViewAtEverySize(benchmark::State& state)
{
    viewAtEverySize<VideoDisplayView>(state, 1080, "single view, 1080p source", kViewSizes, false);
}
BENCHMARK(BM_SingleViewAtEverySize)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

// A tile of the default window's grid is about 345 pixels wide, its height whatever the
// window gives it; the grid fills its tiles.
void BM_TileAtEverySize(benchmark::State& state)
{
    viewAtEverySize<TilePictureView>(state, 360, "grid tile, 640x360 source",
                                     {{{345, 194}, {352, 198}}, {{345, 195}, {352, 198}}, {{347, 201}, {352, 198}}},
                                     true);
}
BENCHMARK(BM_TileAtEverySize)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

}  // namespace

// VTL_BENCH_SHOT=<file.png>: measures nothing; shows the grid (five streams and a tile
// without an address, so with its failure box) and saves a screenshot of it, to compare
// the looks by eye.
int saveGridShot(const QString& path)
{
    const QString url = server(360).url();
    QWidget grid;
    const QStringList names{QStringLiteral("客厅 Living room"), QStringLiteral("门口"),
                            QStringLiteral("A camera with a rather long name that does not fit in its tile at all"),
                            QStringLiteral("车库"), QStringLiteral("后院"), QStringLiteral("未配置")};
    const std::vector<MonitorCell*> tiles = makeGrid(grid, names, {url, url, url, url, url, QString()});
    QElapsedTimer waited;
    waited.start();
    while (tiles[0]->display()->convertedFrames() < 25 && waited.elapsed() < 30000)
        spin(0.2);
    return grid.screen()->grabWindow(grid.winId()).save(path) ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("xcb") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "needs an X display: run it through scripts/bench-live.sh\n");
        return 1;
    }
    QApplication app(argc, argv);
    if (const QString shot = qEnvironmentVariable("VTL_BENCH_SHOT"); !shot.isEmpty())
        return saveGridShot(shot);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
