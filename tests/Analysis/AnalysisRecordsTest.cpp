/*
 * Checks how the analysis records decode from JSON objects into Decoded results: a success carries
 * the value, and a failure carries a DecodeError with a kind and a path of keys and "Index N"
 * steps. Absent or null keys give defaults, a wrong kind fails with the first offending path, and
 * numbers must be integral to fill integer fields. Model-written prose is cut to
 * kMaxProseTextChars. A nested record that fails makes its whole parent fail, and the error path
 * is prefixed with the path given to decode. parseJsonObject covers the step before this, turning
 * raw bytes into an object.
 */
#include "Analysis/AnalysisRecords.h"
#include "Core/TextTrim.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Bytes that are not a JSON object give an empty object here, which would decode to all defaults,
// so every body below is written to parse.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

TEST(AIEventDecoding, EmptyObjectGivesEveryDefault)
{
    // An empty object must decode. The defaults include the Chinese placeholder camera name and
    // "info" severity, and the time texts fall back to their unknown-time and dash forms.
    const Decoded<AIEvent> decoded = AIEvent::decode(QJsonObject{});
    ASSERT_TRUE(decoded.ok());
    const AIEvent& e = decoded.value();
    EXPECT_EQ(e.id, 0);
    EXPECT_EQ(e.cameraID, 0);
    EXPECT_EQ(e.cameraName, QStringLiteral("未知设备"));
    EXPECT_EQ(e.severity, QStringLiteral("info"));
    EXPECT_TRUE(e.type.isEmpty() && e.label.isEmpty() && e.description.isEmpty() && e.snapshotPath.isEmpty() &&
                e.clipURL.isEmpty() && e.llmSummary.isEmpty() && e.timestampRaw.isEmpty());
    EXPECT_EQ(e.confidence, 0.0);
    EXPECT_FALSE(e.timestamp.has_value());
    EXPECT_EQ(e.timeText(), QStringLiteral("时间未知"));
    EXPECT_EQ(e.dateText(), QStringLiteral("——"));
    EXPECT_TRUE(e.displayText().isEmpty());
}

TEST(AIEventDecoding, NullsGiveDefaults)
{
    // JSON null counts as absent, not as a wrong kind.
    const Decoded<AIEvent> decoded = AIEvent::decode(json(R"({"cameraName":null,"severity":null,"id":null})"));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().cameraName, QStringLiteral("未知设备"));
    EXPECT_EQ(decoded.value().severity, QStringLiteral("info"));
    EXPECT_EQ(decoded.value().id, 0);
}

TEST(AIEventDecoding, WrongKindsFailWithTheirPath)
{
    struct Case {
        const char* body;
        QString path;
    };
    // Integer fields reject strings, fractions and any number past the qint64 range, here 1e20 and
    // 2^63.
    const Case cases[] = {
        {R"({"id":"7"})", QStringLiteral("id")},
        {R"({"id":1.5})", QStringLiteral("id")},
        {R"({"id":1e20})", QStringLiteral("id")},
        {R"({"id":9223372036854775808})", QStringLiteral("id")},
        {R"({"confidence":"high"})", QStringLiteral("confidence")},
        {R"({"cameraName":3})", QStringLiteral("cameraName")},
        {R"({"timestamp":false})", QStringLiteral("timestamp")},
        // The first offender in table order wins.
        {R"({"label":1,"cameraId":"x"})", QStringLiteral("cameraId")},
    };
    for (const Case& c : cases) {
        const Decoded<AIEvent> decoded = AIEvent::decode(json(c.body));
        ASSERT_FALSE(decoded.ok()) << c.body;
        EXPECT_EQ(decoded.error().kind, DecodeError::Kind::TypeMismatch) << c.body;
        EXPECT_EQ(decoded.error().path.join(QLatin1Char('.')), c.path) << c.body;
    }
}

TEST(AIEventDecoding, IntegralNumbersWithin64BitsAreIntegers)
{
    // A double with no fraction that fits in 64 bits is accepted, including both ends of the
    // qint64 range.
    EXPECT_EQ(AIEvent::decode(json(R"({"id":3.0})")).value().id, 3);
    EXPECT_EQ(AIEvent::decode(json(R"({"id":-9223372036854775808})")).value().id,
              std::numeric_limits<qint64>::min());
    EXPECT_EQ(AIEvent::decode(json(R"({"id":9223372036854775807})")).value().id,
              std::numeric_limits<qint64>::max());
    // Fractional fields take integers too.
    EXPECT_EQ(AIEvent::decode(json(R"({"confidence":1})")).value().confidence, 1.0);
}

TEST(AIEventDecoding, SelfTestFixtureEvent)
{
    const Decoded<AIEvent> decoded = AIEvent::decode(
        json(R"({"id":361,"cameraId":8,"cameraName":"客厅","timestamp":"2026-10-12T07:16:21Z","type":"person",)"
             R"("severity":"info","label":"person","confidence":1,"description":"","snapshotUrl":"","clipUrl":"","llmSummary":""})"));
    ASSERT_TRUE(decoded.ok());
    ASSERT_TRUE(decoded.value().timestamp.has_value());
    EXPECT_EQ(*decoded.value().timestamp, QDateTime(QDate(2026, 10, 12), QTime(7, 16, 21), Qt::UTC));
    EXPECT_EQ(decoded.value().confidencePercent(), 100);
}

TEST(AIEventDecoding, EqualityIsByIdOnly)
{
    // a and b differ in every field but id, so equality and the hash follow id alone; c matches a
    // in everything except its id.
    const AIEvent a = AIEvent::decode(json(R"({"id":5,"label":"a","cameraId":1})")).value();
    const AIEvent b = AIEvent::decode(json(R"({"id":5,"label":"b","cameraId":2})")).value();
    const AIEvent c = AIEvent::decode(json(R"({"id":6,"label":"a","cameraId":1})")).value();
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, c);
}

TEST(PageDecoding, TextIdFailsTheWholePageWithItsPath)
{
    // The failure inside the second item fails the whole page, and its path holds the caller's
    // "data" prefix, the array key, the item's index and the key.
    const Decoded<EventListPage> page =
        EventListPage::decode(json(R"({"items":[{"id":1},{"id":"2"}],"total":2})"), {QStringLiteral("data")});
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error().path, (QStringList{"data", "items", "Index 1", "id"}));
}

TEST(PageDecoding, ElementsOfTheWrongKindFail)
{
    // A number in place of an item and an object in place of the array both fail.
    EXPECT_FALSE(EventListPage::decode(json(R"({"items":[1]})")).ok());
    EXPECT_FALSE(EventListPage::decode(json(R"({"items":{}})")).ok());
    const Decoded<Brief> brief = Brief::decode(json(R"({"people":["a",2]})"));
    ASSERT_FALSE(brief.ok());
    EXPECT_EQ(brief.error().path, (QStringList{"people", "Index 1"}));
}

TEST(ReportDecoding, ScopeAbsentHasNoCameraListWhileAnEmptyListStaysPresent)
{
    // An absent scope leaves cameraIDs without a value, which tells "no filter" apart from an
    // explicit empty list.
    const Decoded<AIReport> bare = AIReport::decode(QJsonObject{});
    ASSERT_TRUE(bare.ok());
    EXPECT_FALSE(bare.value().scope.cameraIDs.has_value());
    EXPECT_FALSE(bare.value().timelineOnly);
    EXPECT_TRUE(bare.value().brief.isEmpty());

    const Decoded<AIReport> empty = AIReport::decode(json(R"({"scope":{"cameraIds":[]}})"));
    ASSERT_TRUE(empty.ok());
    ASSERT_TRUE(empty.value().scope.cameraIDs.has_value());
    EXPECT_TRUE(empty.value().scope.cameraIDs->isEmpty());
}

TEST(ReportDecoding, FullReport)
{
    // The nested brief, scope, events, usage and cost objects all decode in one pass, and the
    // usage keys are snake_case.
    const Decoded<AIReport> report = AIReport::decode(json(
        R"({"headline":"h","brief":{"people":["p"],"pattern":["x","y"]},"scope":{"date":"2026-10-12","cameraIds":[3,5],)"
        R"("cameraNames":["A"],"eventCount":4},"events":[{"id":9}],"cached":true,"generatedAt":"10:00","model":"m",)"
        R"("usage":{"prompt_tokens":10,"completion_tokens":2,"total_tokens":12,"prompt_cache_hit_tokens":1,"reasoning_tokens":3},)"
        R"("cost":{"estimatedYuan":0.0123,"peak":true}})"));
    ASSERT_TRUE(report.ok());
    const AIReport& r = report.value();
    EXPECT_EQ(r.brief.pattern, (QStringList{"x", "y"}));
    EXPECT_EQ(*r.scope.cameraIDs, (QList<qint64>{3, 5}));
    EXPECT_EQ(r.events.size(), 1);
    EXPECT_EQ(r.usage.cacheHitTokens, 1);
    EXPECT_EQ(r.usage.reasoningTokens, 3);
    EXPECT_DOUBLE_EQ(r.cost.estimatedYuan, 0.0123);
    EXPECT_TRUE(r.cost.peak && r.cached);
    // Keys are exact: a camel-case usage key is unknown and ignored.
    EXPECT_EQ(AIReport::decode(json(R"({"usage":{"promptTokens":5}})")).value().usage.promptTokens, 0);
    // A number where a boolean is expected fails the whole report.
    EXPECT_FALSE(AIReport::decode(json(R"({"cost":{"peak":1}})")).ok());
}

TEST(SearchDecoding, ParsedAndHitsAbsentAreNotEmpty)
{
    // parsed and keywordHits stay unset when absent rather than decoding to empty values.
    const Decoded<SearchOutcome> bare = SearchOutcome::decode(json(R"({"summary":"s","count":2})"));
    ASSERT_TRUE(bare.ok());
    EXPECT_FALSE(bare.value().parsed.has_value());
    EXPECT_FALSE(bare.value().keywordHits.has_value());

    const Decoded<SearchOutcome> full = SearchOutcome::decode(
        json(R"({"parsed":{"keywords":["快递","门口"],"hadTime":true,"cameraIds":[1]},"keywordHits":[3,0]})"));
    ASSERT_TRUE(full.ok());
    ASSERT_TRUE(full.value().parsed.has_value());
    EXPECT_EQ(full.value().parsed->keywords, (QStringList{"快递", "门口"}));
    EXPECT_EQ(*full.value().keywordHits, (QList<qint64>{3, 0}));
    // A fractional hit count fails, as it does for other integer fields.
    EXPECT_FALSE(SearchOutcome::decode(json(R"({"keywordHits":[1.5]})")).ok());
}

// A model-written text of any length arrives cut to kMaxProseTextChars (never between the
// halves of a surrogate pair); the short texts beside it arrive whole.
TEST(RecordTexts, OversizedModelTextsAreCutWhereTheAnswerIsRead)
{
    const QString huge = QString(kMaxProseTextChars + 500, u'字');
    QString pairs = QStringLiteral("a");  // puts a pair's first half at the limit
    while (pairs.size() < kMaxProseTextChars + 10)
        pairs += QStringLiteral("\U0001F600");
    // Cutting at the limit would leave a lone first half, so the decoder drops it and the text
    // ends one unit short of the limit.
    const QString cutPairs = pairs.left(kMaxProseTextChars - 1);  // the limit falls inside a pair
    struct {
        const char* name;
        QJsonObject answer;
        // Returns the oversized field first and its short neighbour second, both read from one
        // decoded answer.
        std::function<QStringList(const QJsonObject&)> read;  // {oversized field, short neighbour}
        QString expected;
    } cases[] = {
        {"headline", {{"headline", huge}, {"model", "m"}},
         [](const QJsonObject& o) { const AIReport r = AIReport::decode(o, {}).value(); return QStringList{r.headline, r.model}; },
         huge.left(kMaxProseTextChars)},
        {"brief section", {{"brief", QJsonObject{{"people", QJsonArray{pairs, "m"}}}}},
         [](const QJsonObject& o) { const AIReport r = AIReport::decode(o, {}).value(); return r.brief.people; },
         cutPairs},
        {"search answer", {{"summary", huge}, {"parsed", QJsonObject{{"timeLabel", "m"}}}},
         [](const QJsonObject& o) {
             const SearchOutcome r = SearchOutcome::decode(o, {}).value();
             return QStringList{r.summary, r.parsed->timeLabel};
         },
         huge.left(kMaxProseTextChars)},
        {"event summary", {{"events", QJsonArray{QJsonObject{{"id", 1}, {"llmSummary", huge}, {"label", "m"}}}}},
         [](const QJsonObject& o) {
             // value(0) gives a default event if the list is empty, so that failure shows as a
             // text mismatch rather than a crash.
             const AIEvent e = AIReport::decode(o, {}).value().events.value(0);
             return QStringList{e.llmSummary, e.label};
         },
         huge.left(kMaxProseTextChars)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE puts the case name on any failure inside this iteration.
        const QStringList read = c.read(c.answer);
        ASSERT_EQ(read.size(), 2);
        EXPECT_EQ(read[0], c.expected);
        EXPECT_EQ(read[1], "m");
    }
}

TEST(JsonParsing, BytesThatAreNoObject)
{
    // Text that is not JSON, or JSON that is cut off, gives DataCorrupted; valid JSON of another
    // kind gives TypeMismatch.
    EXPECT_EQ(parseJsonObject("<html>").error().kind, DecodeError::Kind::DataCorrupted);
    EXPECT_EQ(parseJsonObject("{\"a\":").error().kind, DecodeError::Kind::DataCorrupted);
    EXPECT_EQ(parseJsonObject("[1]").error().kind, DecodeError::Kind::TypeMismatch);
    EXPECT_TRUE(parseJsonObject("{}").ok());
}

}  // namespace
