// Six live tiles from the local RTSP server in one process: CPU time per displayed
// frame and resident memory over a fixed run, beside six `ffmpeg -f null` readers of the
// same streams measured in the same run. Run inside a network namespace of its own.
#include "support/RatioReporter.h"
#include "UI/Live/LiveEnvironment.h"
#include "UI/Live/MonitorCell.h"
#include "Video/VideoDisplayView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QProcess>
#include <QRegularExpression>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

constexpr int kTiles = 6;
constexpr int kRunMs = 6000;
QString g_url;

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void BM_SixTiles(benchmark::State& state)
{
    for (auto _ : state) {
        const double rssBefore = residentMB();
        QWidget grid;
        auto* layout = new QGridLayout(&grid);
        layout->setSpacing(0);
        std::vector<MonitorCell*> tiles;
        for (int i = 0; i < kTiles; ++i) {
            CameraDevice device;
            device.name = QStringLiteral("cam%1").arg(i);
            device.rtspURL = g_url;
            tiles.push_back(new MonitorCell(device, true, true, nullptr, nullptr, LiveEnvironment::live(), &grid));
            layout->addWidget(tiles.back(), i / 3, i % 3);
        }
        grid.resize(960, 540);
        grid.show();
        spin(1500);  // connect and first frames, not measured
        quint64 framesBefore = 0;
        for (MonitorCell* tile : tiles)
            framesBefore += tile->display()->convertedFrames();
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        spin(kRunMs);
        const double cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
        quint64 frames = 0;
        for (MonitorCell* tile : tiles)
            frames += tile->display()->convertedFrames();
        frames -= framesBefore;
        state.SetIterationTime(frames ? cpu / double(frames) : cpu);
        state.counters["frames"] = double(frames);
        state.counters["cpu_ms_per_frame"] = frames ? cpu * 1000.0 / double(frames) : 0;
        state.counters["rss_MB_added"] = residentMB() - rssBefore;
    }
}

void BM_SixFfmpegReaders(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::unique_ptr<QProcess>> readers;
        const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
        for (int i = 0; i < kTiles; ++i) {
            auto reader = std::make_unique<QProcess>();
            reader->setProcessChannelMode(QProcess::MergedChannels);
            reader->start("ffmpeg", {"-hide_banner", "-nostdin", "-loglevel", "info", "-rtsp_transport", "tcp",
                                     "-i", g_url, "-t", QString::number((kRunMs + 1500) / 1000.0), "-f", "null", "-"});
            readers.push_back(std::move(reader));
        }
        long frames = 0;
        for (auto& reader : readers) {
            reader->waitForFinished(kRunMs + 20000);
            const QString out = QString::fromUtf8(reader->readAll());
            const auto matches = QRegularExpression(QStringLiteral("frame=\\s*(\\d+)")).globalMatch(out);
            long last = 0;
            for (auto it = matches; it.hasNext();)
                last = it.next().captured(1).toLong();
            frames += last;
        }
        const double cpu = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
        state.SetIterationTime(frames ? cpu / double(frames) : cpu);
        state.counters["frames"] = double(frames);
        state.counters["cpu_ms_per_frame"] = frames ? cpu * 1000.0 / double(frames) : 0;
    }
}

BENCHMARK(BM_SixTiles)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixFfmpegReaders)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto script = std::filesystem::path(__FILE__).parent_path() / "../../tests/fixtures/rtsp_server.py";
    QProcess server;
    server.start("/usr/bin/python3", {QString::fromStdString(script.string()), "--port", "0", "--width", "640",
                                      "--height", "360", "--fps", "25", "--kbps", "800"});
    if (!server.waitForReadyRead(30000))
        return 1;
    const QString ready = QString::fromUtf8(server.readLine()).trimmed();
    if (!ready.startsWith("READY "))
        return 1;
    g_url = QStringLiteral("rtsp://") + ready.mid(6) + QStringLiteral("/h264");

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.addRatio("BM_SixTiles/iterations:1/manual_time", "BM_SixFfmpegReaders/iterations:1/manual_time");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    server.kill();
    server.waitForFinished();
    return 0;
}
