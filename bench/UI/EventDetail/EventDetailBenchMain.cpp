// The event dialog's benchmarks in one run, each printed beside its reference.
#include "support/RatioReporter.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    runBenchmarksWithRatios(&argc, argv,
                            {{"BM_TextPaneForOneEvent", "BM_JsonReadOnly"},
                             {"BM_ParseFields", "BM_JsonReadOnly"},
                             {"BM_SnapshotDecodeToDrawnSize", "BM_SnapshotDecodeWhole"}});
    return 0;
}
