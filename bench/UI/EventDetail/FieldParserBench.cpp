// What the text pane works out for one event: the model-written summary parsed into rows,
// and the camera's transcript lines near the moment picked out of a 20,000-line day,
// beside QJsonDocument reading the summary alone.
#include "Playback/TranscriptStore.h"
#include "UI/EventDetail/LLMFieldParser.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// About 2 KB: a summary, people with nested details, objects, risk and flags.
QString summary()
{
    // Builds eight person objects with heights 170 to 177; only the first gets an empty prefix, so
    // the joined entries form a valid JSON array body with no leading comma.
    QString people;
    for (int i = 0; i < 8; ++i) {
        people += QStringLiteral("%1{\"gender\":\"无法判断\",\"clothing\":\"深色外套%2\",\"action\":\"行走\","
                                 "\"detail\":{\"risk\":\"low\",\"hat\":true,\"height\":%3}}")
                      .arg(i ? "," : "")
                      .arg(i)
                      .arg(170 + i);
    }
    // The eight people fill %1, which gives a summary of about 2 KB that both the field parser and
    // the QJsonDocument reference read.
    return QStringLiteral("{\"summary\":\"一名穿深色外套的人从玄关走过，随后在客厅停留约两分钟，未见异常举动。\","
                          "\"people\":[%1],\"object\":[\"背包\",\"雨伞\",\"无法判断\"],\"risk\":\"medium\","
                          "\"notable\":1,\"location\":\"玄关\",\"time\":\"08:31\"}")
        .arg(people);
}

// Noon at a fixed UTC+8 offset; the transcript day, its file name and the lookup below all derive
// from this one moment.
const QDateTime kMoment(QDate(2024, 6, 1), QTime(12, 0), QTimeZone(8 * 3600));

// A day of 20,000 utterances spread over five cameras, loaded once.
const TranscriptStore& busyDay()
{
    // Both are static so the day is written and loaded once per process; the directory is kept
    // alongside the store so the file stays on disk while the store exists.
    static std::unique_ptr<QTemporaryDir> dir;
    static std::unique_ptr<TranscriptStore> store;
    if (store)
        return *store;
    dir = std::make_unique<QTemporaryDir>();
    static const char* const cameras[] = {"客厅", "玄关", "书房", "车库", "院子"};
    QByteArray lines;
    const QDateTime dayStart(kMoment.date(), QTime(0, 0), kMoment.timeZone());
    // 20,000 lines at 4,320 ms apart span exactly 86,400,000 ms, one day from midnight, and
    // cameras rotate by i % 5, so each camera gets 4,000 lines.
    for (int i = 0; i < 20'000; ++i) {
        const QDateTime start = dayStart.addMSecs(qint64(i) * 4'320);
        lines += QStringLiteral(R"({"camera":"%1","start":"%2","text":"第 %3 句，有人在说话。","duration_s":2.5,"rms_peak":1200})")
                     .arg(QString::fromUtf8(cameras[i % 5]), start.toString(Qt::ISODate))
                     .arg(i)
                     .toUtf8();
        lines += '\n';
    }
    // The file is named with the store's own day key for kMoment, the same moment passed to load
    // below.
    QFile file(dir->path() + u'/' + TranscriptStore::dayKey(kMoment) + QStringLiteral(".jsonl"));
    // A short write counts as failure too; the process exits rather than timing a partly written
    // day.
    if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size()) {
        std::fprintf(stderr, "cannot write the transcript day\n");
        std::exit(1);
    }
    file.close();
    store = std::make_unique<TranscriptStore>(dir->path());
    store->load(kMoment);
    // Pumps the event loop in waits of up to 50 ms until the store reports it has finished loading
    // and holds at least one line.
    while (store->loading() || store->lines().isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Anything other than 20,000 lines means the day was not read whole, so the timings would not
    // describe a full day.
    if (store->lines().size() != 20'000) {
        std::fprintf(stderr, "transcript day read %lld lines\n", qlonglong(store->lines().size()));
        std::exit(1);
    }
    return *store;
}

void BM_TextPaneForOneEvent(benchmark::State& state)
{
    const QString text = summary();
    const TranscriptStore& store = busyDay();
    // Kept outside the loop so the counter reports the count from the last iteration.
    qsizetype near = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LLMFieldParser::parse(text).size());
        near = store.near(QStringLiteral("客厅摄像头"), kMoment, 120, 300).size();
        benchmark::DoNotOptimize(near);
    }
    state.counters["near"] = double(near);
}
BENCHMARK(BM_TextPaneForOneEvent)->Unit(benchmark::kMicrosecond);

void BM_ParseFields(benchmark::State& state)
{
    const QString text = summary();
    for (auto _ : state)
        benchmark::DoNotOptimize(LLMFieldParser::parse(text).size());
    // Counts UTF-8 bytes, not QString characters; each Chinese character here takes three bytes.
    state.counters["bytes"] = double(text.toUtf8().size());
}
BENCHMARK(BM_ParseFields)->Unit(benchmark::kMicrosecond);

void BM_JsonReadOnly(benchmark::State& state)
{
    // Converted to UTF-8 once, outside the loop, so the reference times only JSON reading.
    const QByteArray bytes = summary().toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes).isObject());
}
BENCHMARK(BM_JsonReadOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
