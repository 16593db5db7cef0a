// Cost of one log() call on the caller's thread beside building the same entry
// without queueing it, and the writer's sustained lines per second.
#include "Core/AppPaths.h"
#include "Log/LogCenter.h"
#include "support/RatioReporter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Reference: what the caller must do anyway, stamping and building the record.
void BM_BuildEntryOnly(benchmark::State& state)
{
    const QString category = QStringLiteral("RTSP");
    const QString message = QStringLiteral("收到 RTP 包 seq=12345 ts=987654321");
    for (auto _ : state) {
        LogEntry entry{makeLogEntryId(), QDateTime::currentDateTimeUtc(), LogLevel::Info, category, message};
        benchmark::DoNotOptimize(entry);
    }
}
BENCHMARK(BM_BuildEntryOnly);

void BM_LogCall(benchmark::State& state)
{
    const QString category = QStringLiteral("RTSP");
    const QString message = QStringLiteral("收到 RTP 包 seq=12345 ts=987654321");
    for (auto _ : state)
        LogCenter::shared().info(category, message);
    LogCenter::shared().flush();  // after the timed loop: only the caller's cost is measured
}
BENCHMARK(BM_LogCall)->Threads(1)->Threads(4);

void BM_LinesWrittenPerSecond(benchmark::State& state)
{
    const QString message = QStringLiteral("一条普通长度的日志消息，带一个地址 rtsp://admin:***@10.0.0.2/stream1");
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i)
            LogCenter::shared().info(QStringLiteral("bench"), message);
        LogCenter::shared().flush();
    }
    state.counters["lines/s"] = benchmark::Counter(10000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LinesWrittenPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setDataDirForTesting(dir.path());
    runBenchmarksWithRatios(&argc, argv, {{"BM_LogCall/threads:1", "BM_BuildEntryOnly"}});
    LogCenter::shared().flush();
    return 0;
}
