// Rescanning a large recordings tree beside a bare readdir+stat walk of it, and probing
// clip lengths beside bare avformat_open_input calls on as many threads.
#include "Playback/ClipLengthProbe.h"
#include "Playback/RecordingLibrary.h"
#include "support/RatioReporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>

#include <dirent.h>
#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int kCameras = 6;
constexpr int kTreeClips = 10000;
constexpr int kProbeClips = 100;

QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString treeRoot()
{
    static const QString root = [] {
        const QString path = workDir().filePath("tree");
        for (int i = 0; i < kTreeClips; ++i) {
            const int camera = i % kCameras;
            const QDateTime start = QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(qint64(i / kCameras) * 60);
            const QString folder = QStringLiteral("%1/Camera %2").arg(path).arg(camera);
            if (i < kCameras)
                QDir().mkpath(folder);
            QFile file(folder + start.toString("/yyyyMMdd_HHmmss") + ".mp4");
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
        }
        return path;
    }();
    return root;
}

QString probeRoot()
{
    static const QString root = [] {
        const QString path = workDir().filePath("probe");
        const QString clip = workDir().filePath("clip.mp4");
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10", "-t",
                                "5", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip});
        if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0)
            return QString();
        QDir().mkpath(path + "/Cam");
        for (int i = 0; i < kProbeClips; ++i)
            QFile::copy(clip, QStringLiteral("%1/Cam/20240101_%2.mp4").arg(path).arg(100000 + i));
        return path;
    }();
    return root;
}

void BM_RescanLibrary(benchmark::State& state)
{
    RecordingLibrary library(treeRoot(), [](const QString&) { return std::optional<double>(); });
    for (auto _ : state) {
        library.rescan();
        benchmark::DoNotOptimize(library.clips().size());
    }
}
BENCHMARK(BM_RescanLibrary)->Unit(benchmark::kMillisecond);

void BM_ReaddirStatWalk(benchmark::State& state)
{
    const QByteArray root = QFile::encodeName(treeRoot());
    for (auto _ : state) {
        qint64 bytes = 0;
        DIR* top = opendir(root.constData());
        while (const dirent* camera = top ? readdir(top) : nullptr) {
            if (camera->d_name[0] == '.')
                continue;
            const QByteArray folder = root + '/' + camera->d_name;
            DIR* inner = opendir(folder.constData());
            while (const dirent* entry = inner ? readdir(inner) : nullptr) {
                struct stat info {};
                if (entry->d_name[0] != '.' && stat((folder + '/' + entry->d_name).constData(), &info) == 0)
                    bytes += info.st_size;
            }
            if (inner)
                closedir(inner);
        }
        if (top)
            closedir(top);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReaddirStatWalk)->Unit(benchmark::kMillisecond);

void BM_ProbeLibrary(benchmark::State& state)
{
    for (auto _ : state) {
        RecordingLibrary library(probeRoot(), probeClipLength);
        library.probeDurations(library.clips());
        while (std::any_of(library.clips().cbegin(), library.clips().cend(),
                           [&](const RecordingClip& c) { return library.isProbing(c.id); })) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
    }
}
BENCHMARK(BM_ProbeLibrary)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BareOpenInputFourThreads(benchmark::State& state)
{
    QThreadPool pool;
    pool.setMaxThreadCount(RecordingLibrary::kProbeBatch);
    const QStringList names = QDir(probeRoot() + "/Cam").entryList(QDir::Files);
    for (auto _ : state) {
        std::atomic<int> opened{0};
        for (const QString& name : names) {
            const QByteArray path = QFile::encodeName(probeRoot() + "/Cam/" + name);
            pool.start([path, &opened] {
                AVFormatContext* context = nullptr;
                if (avformat_open_input(&context, path.constData(), nullptr, nullptr) == 0) {
                    ++opened;
                    avformat_close_input(&context);
                }
            });
        }
        pool.waitForDone();
        benchmark::DoNotOptimize(opened.load());
    }
}
BENCHMARK(BM_BareOpenInputFourThreads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (probeRoot().isEmpty()) {
        std::fprintf(stderr, "could not make the benchmark clip\n");
        return 1;
    }
    runBenchmarksWithRatios(&argc, argv,
                            {{"BM_RescanLibrary", "BM_ReaddirStatWalk"},
                             {"BM_ProbeLibrary/iterations:3/real_time", "BM_BareOpenInputFourThreads/iterations:3/real_time"}});
    return 0;
}
