// The playback screen's benchmarks in one run, each printed beside its reference.
#include "support/RatioReporter.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Chooses the offscreen platform only when none is set, so the widgets run without a display.
    // It has to be set before QApplication is built, because QApplication reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // These names must match the registered names, including the suffixes that Google Benchmark
    // adds from registration options such as iterations:3/real_time.
    runBenchmarksWithRatios(&argc, argv,
                            {{"BM_PaintStrip/1440", "BM_DrawRects/1440"},
                             {"BM_PaintStrip/8640", "BM_DrawRects/8640"},
                             {"BM_ScrubToPictureShown/iterations:3/real_time",
                              "BM_SeekDecodeToLandingAndConvert/iterations:3/real_time"}});
    return 0;
}
