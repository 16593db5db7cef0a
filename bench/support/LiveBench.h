#pragma once

// What the benchmarks of live streams share: CPU time of this process or its children,
// an event loop that sleeps for a while, and the tests' RTSP fixture server with one
// shared encoder per mount. Needs VTL_SOURCE_DIR (the project folder) from the bench's
// bench.cmake; run inside a network namespace of its own (unshare -n, loopback up).
#include <QEventLoop>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <sys/resource.h>

#include <cstddef>
#include <filesystem>
#include <utility>

namespace livebench {

// User plus system seconds of RUSAGE_SELF or RUSAGE_CHILDREN.
inline double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A positive number from the environment (VTL_BENCH_WARMUP, VTL_BENCH_SECONDS,
// VTL_BENCH_ROUNDS), else `fallback`.
inline double setting(const char* name, double fallback)
{
    bool ok = false;
    const double value = qEnvironmentVariable(name).toDouble(&ok);
    return ok && value > 0 ? value : fallback;
}

// Runs the event loop for a while; it sleeps between events, as the program's does.
inline void spin(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU seconds over a window and the pictures shown (or decoded) in it.
struct CpuPerFrame {
    double cpu = 0;
    double frames = 0;
    double msPerFrame() const { return frames > 0 ? cpu * 1000 / frames : 0; }
};

// One round of both sides, one after the other; the order alternates with the round,
// so neither side always meets a warmer machine.
template <typename Ours, typename Theirs>
std::pair<CpuPerFrame, CpuPerFrame> takeTurns(std::size_t round, Ours&& ours, Theirs&& theirs)
{
    CpuPerFrame first, second;
    if (round % 2 == 0) {
        first = ours();
        second = theirs();
    } else {
        second = theirs();
        first = ours();
    }
    return {first, second};
}

// The fixture server at `size`, 25 frames/s, every client of a mount served from one
// pipeline, so all get the same stream and the server's load does not grow with them.
// Stopped with the object.
class FixtureServer {
public:
    // `cameraLike`: main profile with CABAC and deblocking, as cameras send.
    FixtureServer(QSize size, int kbps, bool cameraLike = false)
    {
        const auto script = std::filesystem::path(VTL_SOURCE_DIR) / "tests/fixtures/rtsp_server.py";
        // Its warnings go to our stderr: a pipe nobody reads would fill and stall it.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QString::fromStdString(script.string()), QStringLiteral("--shared"),
                                    QStringLiteral("--width"), QString::number(size.width()),
                                    QStringLiteral("--height"), QString::number(size.height()), QStringLiteral("--fps"),
                                    QStringLiteral("25"), QStringLiteral("--gop"), QStringLiteral("50"),
                                    QStringLiteral("--kbps"), QString::number(kbps)} +
                            (cameraLike ? QStringList{QStringLiteral("--camera-like")} : QStringList{}));
        while (m_process.waitForReadyRead(30000)) {
            const QByteArray line = m_process.readLine();
            if (line.startsWith("READY ")) {
                m_url = QStringLiteral("rtsp://") + QString::fromUtf8(line.mid(6)).trimmed() + QStringLiteral("/h264");
                return;
            }
        }
    }
    ~FixtureServer()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    // Empty when the server did not start.
    const QString& url() const { return m_url; }

private:
    QProcess m_process;
    QString m_url;
};

}  // namespace livebench
