// Applying a changed 300-event list to the timeline (rows, layout, painting one window's
// worth of it) beside
// decoding that page from its bytes, in the same run.
#include "support/RatioReporter.h"

#include "Analysis/AnalysisRecords.h"
#include "UI/Analysis/EventRows.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPixmap>

#include <benchmark/benchmark.h>

namespace {

QByteArray pageBytes(int first)
{
    QJsonArray items;
    for (int i = 0; i < 300; ++i)
        items.append(QJsonObject{{"id", first - i}, {"cameraId", i % 6}, {"cameraName", "客厅摄像头"},
                                 {"timestamp", "2026-10-12T07:16:21Z"}, {"label", "person"}, {"confidence", 0.9},
                                 {"description", "一名穿深色外套的人经过门口，停留约十秒后离开"},
                                 {"llmSummary", "{\"summary\":\"有人经过门口\"}"}});
    return QJsonDocument(QJsonObject{{"items", items}, {"total", 300}}).toJson(QJsonDocument::Compact);
}

QList<AIEvent> decode(const QByteArray& bytes)
{
    return EventListPage::decode(parseJsonObject(bytes).value()).value().items;
}

void BM_DecodePage(benchmark::State& state)
{
    const QByteArray bytes = pageBytes(10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(decode(bytes).size());
}
BENCHMARK(BM_DecodePage)->Unit(benchmark::kMillisecond);

void BM_ApplyTimeline(benchmark::State& state)
{
    const QList<AIEvent> a = decode(pageBytes(10000));
    const QList<AIEvent> b = decode(pageBytes(10001));
    EventRows rows;
    rows.resize(800, 600);
    QPixmap canvas(800, 600);
    bool flip = false;
    for (auto _ : state) {
        rows.setEvents(flip ? a : b);
        flip = !flip;
        rows.doItemsLayout();
        rows.render(&canvas, QPoint(), QRegion(0, 0, 800, 600));  // what a window shows of it
    }
}
BENCHMARK(BM_ApplyTimeline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.addRatio("BM_ApplyTimeline", "BM_DecodePage");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
