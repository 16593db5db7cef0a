// The model-written summary of one event parsed into rows beside QJsonDocument reading
// the same text alone.
#include "UI/EventDetail/LLMFieldParser.h"
#include "support/RatioReporter.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

// About 2 KB: a summary, people with nested details, objects, risk and flags.
QString summary()
{
    QString people;
    for (int i = 0; i < 8; ++i) {
        people += QStringLiteral("%1{\"gender\":\"无法判断\",\"clothing\":\"深色外套%2\",\"action\":\"行走\","
                                 "\"detail\":{\"risk\":\"low\",\"hat\":true,\"height\":%3}}")
                      .arg(i ? "," : "")
                      .arg(i)
                      .arg(170 + i);
    }
    return QStringLiteral("{\"summary\":\"一名穿深色外套的人从玄关走过，随后在客厅停留约两分钟，未见异常举动。\","
                          "\"people\":[%1],\"object\":[\"背包\",\"雨伞\",\"无法判断\"],\"risk\":\"medium\","
                          "\"notable\":1,\"location\":\"玄关\",\"time\":\"08:31\"}")
        .arg(people);
}

void BM_ParseFields(benchmark::State& state)
{
    const QString text = summary();
    for (auto _ : state)
        benchmark::DoNotOptimize(LLMFieldParser::parse(text).size());
    state.counters["bytes"] = double(text.toUtf8().size());
}
BENCHMARK(BM_ParseFields)->Unit(benchmark::kMicrosecond);

void BM_JsonReadOnly(benchmark::State& state)
{
    const QByteArray bytes = summary().toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes).isObject());
}
BENCHMARK(BM_JsonReadOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.addRatio("BM_ParseFields", "BM_JsonReadOnly");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
