/*
 * Checks the text an AIEvent shows for its confidence, its summary and its time. Each test sets
 * fields directly, so only the accessor under test runs and no decoding is involved.
 */
#include "Analysis/AIEvent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

AIEvent withConfidence(double confidence)
{
    AIEvent e;
    e.confidence = confidence;
    return e;
}

TEST(AIEventText, ConfidencePercent)
{
    // Per the table, values up to 1 are fractions scaled to a percent (0.875 gives 88), values
    // above 1 pass as percents already (1.5 gives 2, 87.5 gives 88), halves round up (0.005 gives
    // 1) and negatives give 0.
    const std::pair<double, qint64> cases[] = {
        {0.875, 88}, {0.004, 0}, {1.0, 100}, {1.5, 2}, {87.5, 88}, {-0.3, 0}, {0.0, 0}, {0.005, 1}, {0.5, 50},
    };
    for (const auto& [confidence, percent] : cases)
        EXPECT_EQ(withConfidence(confidence).confidencePercent(), percent) << confidence;
    // NaN has no percent and reads as 0.
    EXPECT_EQ(withConfidence(std::nan("")).confidencePercent(), 0);
    // Beyond 64 bits the result is clamped instead of overflowing the conversion.
    EXPECT_EQ(withConfidence(1e300).confidencePercent(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(withConfidence(std::numeric_limits<double>::infinity()).confidencePercent(),
              std::numeric_limits<qint64>::max());
}

TEST(AIEventText, DisplayTextPrefersAReadableModelSummary)
{
    struct Case {
        QString llm;
        QString description;
        QString label;
        QString expected;
    };
    const QString d = QStringLiteral("描述");
    const QString l = QStringLiteral("标签");
    // An llmSummary that parses as a JSON object, even after leading whitespace, yields its
    // summary string untrimmed. When summary is empty or not a string, its description or text key
    // is used instead. Arrays, broken JSON and plain prose fall back to the description field,
    // then to the label, then to empty text.
    const Case cases[] = {
        {QStringLiteral(R"({"summary":"","description":"门口有人"})"), d, l, QStringLiteral("门口有人")},
        {QStringLiteral(R"({"summary":3,"text":"拿了快递"})"), d, l, QStringLiteral("拿了快递")},
        {QStringLiteral("\n\n  {\"summary\":\" 保留空格 \"}"), d, l, QStringLiteral(" 保留空格 ")},
        {QStringLiteral(R"(["summary"])"), d, l, d},
        {QStringLiteral(R"({"summary":"broken")"), d, l, d},
        {QStringLiteral("有人经过门口"), d, l, d},
        {QStringLiteral("有人经过门口"), QString(), l, l},
        {QStringLiteral(R"({"other":"x"})"), QString(), QString(), QString()},
        {QString(), d, l, d},
    };
    for (const Case& c : cases) {
        AIEvent e;
        e.llmSummary = c.llm;
        e.description = c.description;
        e.label = c.label;
        EXPECT_EQ(e.displayText(), c.expected) << c.llm.toStdString();
    }
}

TEST(AIEventText, TimeAndDateTexts)
{
    AIEvent e;
    // Without a parsed timestamp, timeText shows the raw text and dateText shows a dash.
    e.timestampRaw = QStringLiteral("昨天傍晚");
    EXPECT_EQ(e.timeText(), QStringLiteral("昨天傍晚"));
    EXPECT_EQ(e.dateText(), QStringLiteral("——"));
    const QDateTime utc(QDate(2026, 10, 12), QTime(7, 16, 21), Qt::UTC);
    // Once a timestamp is parsed, both texts use local time, so the expected strings are built the
    // same way and hold in any machine's zone.
    e.timestamp = utc;
    EXPECT_EQ(e.timeText(), utc.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
    EXPECT_EQ(e.dateText(), utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")));
}

}  // namespace
