/*
 * Checks the strict RFC 3339 parser and the UTC seconds formatter. Each case pairs a text and a
 * fraction policy with the expected milliseconds, or -1 for rejection. The formatter test checks
 * that milliseconds are dropped and that formatting then parsing returns the same second.
 */
#include "Core/Rfc3339.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using Rfc3339::Fraction;

struct Case {
    const char *text;
    Fraction fraction;
    qint64 msSinceEpoch;  // -1: no time
};

// 2026-10-12T07:16:21Z
constexpr qint64 kBase = 1791789381000;

TEST(Rfc3339, ReadsOnlyTheStrictForm)
{
    // Accepted: upper-case T and Z, colon-separated offsets within range, real calendar dates, and
    // up to nine fraction digits reduced to milliseconds (.123456789 gives 123). Rejected: a
    // fraction the policy forbids, none where one is required, ten digits, a bare dot, no zone,
    // lowercase letters, a space, trailing text, hour 24, and a date alone.
    const Case cases[] = {
        {"2026-10-12T07:16:21Z", Fraction::Forbidden, kBase},
        {"2026-10-12T07:16:21Z", Fraction::Optional, kBase},
        {"2026-10-12T07:16:21Z", Fraction::Required, -1},
        {"2026-10-12T07:16:21.5Z", Fraction::Required, kBase + 500},
        {"2026-10-12T07:16:21.123456789Z", Fraction::Required, kBase + 123},
        {"2026-10-12T07:16:21.1234567890Z", Fraction::Required, -1},
        {"2026-10-12T07:16:21.Z", Fraction::Optional, -1},
        {"2026-10-12T07:16:21.5Z", Fraction::Forbidden, -1},
        {"2026-10-12T15:16:21+08:00", Fraction::Forbidden, kBase},
        {"2026-10-12T02:46:21-04:30", Fraction::Forbidden, kBase},
        {"2026-10-12T07:16:21", Fraction::Optional, -1},
        {"2026-10-12 07:16:21Z", Fraction::Optional, -1},
        {"2026-10-12t07:16:21z", Fraction::Optional, -1},
        {"2026-10-12T07:16:21+0800", Fraction::Optional, -1},
        {"2026-10-12T07:16:21+24:00", Fraction::Optional, -1},
        {"2026-10-12T07:16:21Z ", Fraction::Optional, -1},
        {"2026-02-30T07:16:21Z", Fraction::Optional, -1},
        {"2026-13-01T07:16:21Z", Fraction::Optional, -1},
        {"2026-10-12T24:00:00Z", Fraction::Optional, -1},
        {"2024-02-29T00:00:00Z", Fraction::Optional, 1709164800000},
        {"2026-10-12", Fraction::Optional, -1},
        {"", Fraction::Optional, -1},
        {"not a time", Fraction::Optional, -1},
    };
    for (const Case &c : cases) {
        const auto time = Rfc3339::parse(QString::fromUtf8(c.text), c.fraction);
        if (c.msSinceEpoch < 0) {
            EXPECT_FALSE(time.has_value()) << c.text;
        } else {
            ASSERT_TRUE(time.has_value()) << c.text;
            EXPECT_EQ(time->toMSecsSinceEpoch(), c.msSinceEpoch) << c.text;
        }
    }
}

TEST(Rfc3339, FormatReadsBackToTheSameSecond)
{
    // 999 ms past kBase still formats as the same whole second, and parsing that text gives kBase
    // exactly.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(kBase + 999, QTimeZone::utc());
    EXPECT_EQ(Rfc3339::formatUtcSeconds(time), QStringLiteral("2026-10-12T07:16:21Z"));
    EXPECT_EQ(Rfc3339::parse(Rfc3339::formatUtcSeconds(time))->toMSecsSinceEpoch(), kBase);
}

}  // namespace
