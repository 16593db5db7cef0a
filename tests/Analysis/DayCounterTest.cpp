/*
 * Checks DayCounter, a per-day count kept in QSettings as "day|count" text. read returns today's
 * Beijing day key, and the stored count only if it belongs to that day; write stores the pair as
 * given. read never writes, so a new day reads 0 until the caller writes to it.
 */
#include "Analysis/AnalysisRefresh.h"
#include "Analysis/DayCounter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("test.counter");
const QDateTime kNow(QDate(2026, 10, 12), QTime(7, 0), Qt::UTC);  // Beijing 2026-10-12

class DayCounterTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Each test gets its own INI file, so stored values never leak between tests.
    QSettings settings{dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat};
};

TEST_F(DayCounterTest, ReadTable)
{
    struct Case {
        const char* stored;
        qint64 count;
    };
    // Leading pipes are skipped, and a plus sign or leading zeros are accepted. The count must be
    // one positive field within qint64 with no spaces, and the day must be today's; anything else
    // reads as 0.
    const Case cases[] = {
        {"2026-10-12|4", 4},
        {"2026-10-12|+5", 5},
        {"2026-10-12|007", 7},
        {"|2026-10-12|4", 4},
        {"||2026-10-12|4", 4},
        {"|4", 0},
        {"2026-10-12", 0},
        {"2026-10-12|", 0},
        {"2026-10-12|0", 0},
        {"2026-10-12|-3", 0},
        {"2026-10-12|abc", 0},
        {"2026-10-12|3|4", 0},
        {"2026-10-12||4", 0},
        {"2026-10-12| 4", 0},
        {"2026-10-12|+", 0},
        {"2026-10-12|9223372036854775807", 9223372036854775807},
        {"2026-10-12|9223372036854775808", 0},
        {"2026-10-12|99999999999999999999", 0},
        {"2026-10-11|4", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        settings.setValue(kKey, QString::fromUtf8(c.stored));
        const DayCounter::Reading reading = DayCounter::read(settings, kKey, kNow);
        EXPECT_EQ(reading.count, c.count) << c.stored;
        // The day reported is always today's key, whatever was stored.
        EXPECT_EQ(reading.day, QStringLiteral("2026-10-12")) << c.stored;
    }
    settings.remove(kKey);
    EXPECT_EQ(DayCounter::read(settings, kKey, kNow).count, 0);
}

TEST_F(DayCounterTest, WritesReadBackAndNewDaysStartAtZero)
{
    DayCounter::write(settings, kKey, QStringLiteral("2026-10-12"), 4);
    EXPECT_EQ(settings.value(kKey).toString(), QStringLiteral("2026-10-12|4"));
    EXPECT_EQ(DayCounter::read(settings, kKey, kNow).count, 4);

    // 17:00Z is 01:00 in Beijing, so the stored 10-12 count no longer applies.
    const QDateTime nextDay(QDate(2026, 10, 12), QTime(17, 0), Qt::UTC);  // 01:00 Beijing, 10-13
    const DayCounter::Reading fresh = DayCounter::read(settings, kKey, nextDay);
    EXPECT_EQ(fresh.day, QStringLiteral("2026-10-13"));
    EXPECT_EQ(fresh.count, 0);
    EXPECT_EQ(settings.value(kKey).toString(), QStringLiteral("2026-10-12|4"));  // read never writes
    DayCounter::write(settings, kKey, fresh.day, fresh.count + 1);
    EXPECT_EQ(DayCounter::read(settings, kKey, nextDay).count, 1);

    // Zero and negative counts are written as given but read back as 0.
    for (qint64 stored : {qint64(0), qint64(-1), qint64(-42)}) {
        DayCounter::write(settings, kKey, QStringLiteral("2026-10-12"), stored);
        EXPECT_EQ(settings.value(kKey).toString(), QStringLiteral("2026-10-12|") + QString::number(stored));
        EXPECT_EQ(DayCounter::read(settings, kKey, kNow).count, 0);
    }
}

}  // namespace
