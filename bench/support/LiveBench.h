#pragma once

// What the benchmarks of live streams share: CPU time of this process or its children,
// an event loop that sleeps for a while, and the tests' RTSP fixture server with one
// shared encoder per mount. Needs VTL_SOURCE_DIR (the project folder) from the bench's
// bench.cmake; run inside a network namespace of its own (unshare -n, loopback up).
#include "support/RoundRatios.h"

#include <QEventLoop>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

inline std::string sizeText(QSize size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// A size a picture is shown at and the aligned size next to it (whole runs of 16
// columns, an even number of rows) that it is held against.
struct SizeAgainstAligned {
    QSize size;
    QSize aligned;
};

// What a picture costs at each size beside its aligned size, measured in the same
// turns. Give one RoundRatios per size (sizeRatios) and call once per round: the round
// measures every size and every aligned size once, in reverse order every other round,
// and adds each size's cost and its aligned size's to that size's ratios.
template <typename Measure>
void sizesInTurn(std::vector<RoundRatios>& ratios, const std::vector<SizeAgainstAligned>& sizes, Measure&& measure)
{
    std::vector<QSize> order;
    const auto add = [&](QSize size) {
        if (std::find(order.begin(), order.end(), size) == order.end())
            order.push_back(size);
    };
    for (const SizeAgainstAligned& pair : sizes) {
        add(pair.aligned);
        add(pair.size);
    }
    if (!ratios.empty() && ratios.front().size() % 2 == 1)
        std::reverse(order.begin(), order.end());
    std::vector<CpuPerFrame> figures;
    for (const QSize size : order)
        figures.push_back(measure(size));
    const auto figure = [&](QSize size) { return figures[std::find(order.begin(), order.end(), size) - order.begin()]; };
    for (std::size_t i = 0; i < sizes.size() && i < ratios.size(); ++i)
        ratios[i].add(figure(sizes[i].size).msPerFrame(), figure(sizes[i].aligned).msPerFrame());
}

// One RoundRatios per size for sizesInTurn, "<what> at WxH" against "at <aligned>".
inline std::vector<RoundRatios> sizeRatios(const std::string& what, const std::vector<SizeAgainstAligned>& sizes)
{
    std::vector<RoundRatios> ratios;
    for (const SizeAgainstAligned& pair : sizes)
        ratios.emplace_back(what + " at " + sizeText(pair.size), "at " + sizeText(pair.aligned), "ms CPU/picture");
    return ratios;
}

// Prints each size's median ratio; the largest of them.
inline double printMedians(const std::vector<RoundRatios>& ratios)
{
    double worst = 0;
    for (const RoundRatios& size : ratios) {
        size.printMedian();
        worst = std::max(worst, size.medianRatio());
    }
    return worst;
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
