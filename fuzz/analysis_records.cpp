// The analysis records' strict decoder and the event time reader over arbitrary gateway
// answers: neither may crash, and a reading must be stable.
#include "Analysis/AnalysisRecords.h"
#include "Analysis/DayCounter.h"
#include "Analysis/EventTime.h"

#include <cstddef>
#include <cstdint>

// Reads the bytes first as a JSON object for each record decoder, then as plain text for the time,
// count and summary readers; __builtin_trap ends the run so the fuzzer keeps the input as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The record decoders run only on a JSON object; the text readers below run whether or not
    // this succeeds.
    const Decoded<QJsonObject> object = parseJsonObject(bytes);
    if (object.ok()) {
        const Decoded<AIReport> report = AIReport::decode(object.value());
        const Decoded<SearchOutcome> search = SearchOutcome::decode(object.value());
        const Decoded<EventListPage> page = EventListPage::decode(object.value());
        const Decoded<AIEvent> event = AIEvent::decode(object.value());
        if (event.ok()) {
            const AIEvent& e = event.value();
            // A decoded event's confidence must never come out negative, whatever numbers the
            // object holds.
            if (e.confidencePercent() < 0)
                __builtin_trap();
            (void)e.displayText();
            (void)e.timeText();
        }
        (void)report.ok(), (void)search.ok(), (void)page.ok();
    }
    const QString text = QString::fromUtf8(bytes);
    const std::optional<QDateTime> time = EventTime::parse(text);
    // Any time the reader accepts must be valid and in UTC.
    if (time && (!time->isValid() || time->timeSpec() != Qt::UTC))
        __builtin_trap();
    // The day count read from any text must be zero or more.
    if (DayCounter::parseCount(text) < 0)
        __builtin_trap();
    (void)AIEvent::plainSummary(text);
    return 0;
}
