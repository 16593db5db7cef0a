// Decoding a 300-event page, as the event list fetch takes it in (every time parsed),
// beside a bare QJsonDocument::fromJson of the same bytes.
#include "support/RatioReporter.h"

#include "Analysis/AnalysisRecords.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

const QByteArray& page()
{
    static const QByteArray bytes = [] {
        QByteArray json = R"({"code":0,"message":"ok","data":{"total":300,"items":[)";
        for (int i = 0; i < 300; ++i) {
            if (i)
                json += ',';
            json += QStringLiteral(
                        R"({"id":%1,"cameraId":%2,"cameraName":"客厅摄像头","timestamp":"2026-10-12T07:%3:%4Z",)"
                        R"("type":"person","severity":"info","label":"person","confidence":0.87,)"
                        R"("description":"一名穿深色外套的人经过门口，停留约十秒后离开","snapshotUrl":"/snapshots/%1.jpg",)"
                        R"("clipUrl":"","llmSummary":"{\"summary\":\"有人经过门口\",\"risk\":\"低\"}"})")
                        .arg(10000 - i)
                        .arg(i % 6)
                        .arg(59 - i / 6 % 60, 2, 10, QLatin1Char('0'))
                        .arg(i % 60, 2, 10, QLatin1Char('0'))
                        .toUtf8();
        }
        return json + "]}}";
    }();
    return bytes;
}

void BM_FromJsonOnly(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(page()).isObject());
    state.SetBytesProcessed(state.iterations() * page().size());
}
BENCHMARK(BM_FromJsonOnly)->Unit(benchmark::kMicrosecond);

void BM_DecodePage(benchmark::State& state)
{
    for (auto _ : state) {
        const Decoded<QJsonObject> top = parseJsonObject(page());
        const Decoded<EventListPage> decoded =
            EventListPage::decode(top.value().value(QStringLiteral("data")).toObject(), {QStringLiteral("data")});
        if (!decoded.ok() || decoded.value().items.size() != 300 || !decoded.value().items.first().timestamp)
            state.SkipWithError("bench page does not decode");
        benchmark::DoNotOptimize(decoded.value().items.size());
    }
    state.SetBytesProcessed(state.iterations() * page().size());
}
BENCHMARK(BM_DecodePage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    runBenchmarksWithRatios(&argc, argv, {{"BM_DecodePage", "BM_FromJsonOnly"}});
    return 0;
}
