// Six 640×360 players and one 1080p player against the local RTSP server, beside the
// same seven streams read by `ffmpeg -rtsp_transport tcp -i URL -f null -` processes:
// CPU seconds per decoded frame (ratio printed), resident memory per stream, and its
// growth over the second half of the run.
#include "Player/PlayerViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr int kFramesPerStream = 250;

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// One fixture server per picture size; stopped with the object.
class Server {
public:
    Server(int width, int height)
    {
        const auto script =
            std::filesystem::path(__FILE__).parent_path() / "../../tests/fixtures/rtsp_server.py";
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QString::fromStdString(script.string()), "--width", QString::number(width), "--height",
                         QString::number(height), "--fps", "25", "--gop", "50"});
        while (m_process.waitForReadyRead(30000)) {
            const QByteArray line = m_process.readLine();
            if (line.startsWith("READY")) {
                m_address = QString::fromUtf8(line.mid(6)).trimmed();
                return;
            }
        }
    }
    ~Server()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    bool ok() const { return !m_address.isEmpty(); }
    QString url() const { return QStringLiteral("rtsp://") + m_address + QStringLiteral("/h264"); }

private:
    QProcess m_process;
    QString m_address;
};

void BM_SevenPlayersAgainstFfmpegPerFrame(benchmark::State& state)
{
    Server small(640, 360);
    Server large(1920, 1080);
    if (!small.ok() || !large.ok()) {
        state.SkipWithError("the RTSP fixture server did not start");
        return;
    }
    QStringList urls(6, small.url());
    urls << large.url();
    const double totalFrames = double(kFramesPerStream) * double(urls.size());

    double ourCpuPerFrame = 0, ffmpegCpuPerFrame = 0, rssPerStream = 0, rssGrowth = 0;
    for (auto _ : state) {
        // Ours: every player until it has decoded its share.
        const double rssBefore = residentMegabytes();
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        std::vector<std::unique_ptr<PlayerViewModel>> players;
        for (const QString& url : urls) {
            players.push_back(std::make_unique<PlayerViewModel>());
            players.back()->play(url);
        }
        auto slowest = [&] {
            quint64 least = ~quint64(0);
            for (const auto& player : players)
                least = std::min(least, player->decodedFrames());
            return least;
        };
        double rssHalfway = 0;
        QElapsedTimer timeout;
        timeout.start();
        while (slowest() < quint64(kFramesPerStream) && timeout.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
            if (rssHalfway == 0 && slowest() >= quint64(kFramesPerStream / 2))
                rssHalfway = residentMegabytes();
        }
        const double rssEnd = residentMegabytes();
        quint64 decoded = 0;
        for (const auto& player : players)
            decoded += player->decodedFrames();
        players.clear();
        ourCpuPerFrame = (cpuSeconds(RUSAGE_SELF) - cpuBefore) / double(std::max<quint64>(decoded, 1));
        rssPerStream = (rssEnd - rssBefore) / double(urls.size());
        rssGrowth = rssEnd - rssHalfway;

        // Reference: one ffmpeg process per stream, side by side, the same number of frames.
        const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
        std::vector<std::unique_ptr<QProcess>> tools;
        for (const QString& url : urls) {
            tools.push_back(std::make_unique<QProcess>());
            tools.back()->start(QStringLiteral("ffmpeg"), {"-v", "quiet", "-rtsp_transport", "tcp", "-i", url,
                                                           "-frames:v", QString::number(kFramesPerStream), "-f",
                                                           "null", "-"});
        }
        for (auto& tool : tools)
            tool->waitForFinished(120000);
        ffmpegCpuPerFrame = (cpuSeconds(RUSAGE_CHILDREN) - childBefore) / totalFrames;
        state.SetIterationTime(ourCpuPerFrame);
    }
    state.counters["our_cpu_ms_per_frame"] = ourCpuPerFrame * 1000;
    state.counters["ffmpeg_cpu_ms_per_frame"] = ffmpegCpuPerFrame * 1000;
    state.counters["rss_mb_per_stream"] = rssPerStream;
    state.counters["rss_growth_mb_second_half"] = rssGrowth;
    std::printf("ratio players cpu/frame / ffmpeg cpu/frame = %.2f\n",
                ffmpegCpuPerFrame > 0 ? ourCpuPerFrame / ffmpegCpuPerFrame : 0.0);
}
BENCHMARK(BM_SevenPlayersAgainstFfmpegPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
