// The event dialog's benchmarks in one run, each printed beside its reference.
#include "support/RatioReporter.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.addRatio("BM_TextPaneForOneEvent", "BM_JsonReadOnly");
    reporter.addRatio("BM_ParseFields", "BM_JsonReadOnly");
    reporter.addRatio("BM_SnapshotDecodeToDrawnSize", "BM_SnapshotDecodeWhole");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
