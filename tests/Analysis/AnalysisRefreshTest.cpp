/*
 * Checks the Beijing-day helpers and the event-list helpers of AnalysisRefresh. Day keys are
 * yyyy-MM-dd in Beijing time, and day bounds run from that midnight to the next, given in UTC. The
 * day tests run once with the named zone and once with an unknown name, which must fall back to a
 * fixed +8 hours. The list helpers compare, count, filter and time events by id, camera and
 * timestamp.
 */
#include "Analysis/AnalysisRefresh.h"

#include <gtest/gtest.h>

namespace {

using namespace AnalysisRefresh;

QDateTime utc(int y, int mo, int d, int h, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

// Defaults to camera 8 and no timestamp, so most cases vary only the id.
AIEvent event(qint64 id, qint64 camera = 8, std::optional<QDateTime> time = std::nullopt)
{
    AIEvent e;
    e.id = id;
    e.cameraID = camera;
    e.timestamp = time;
    return e;
}

QList<AIEvent> ids(std::initializer_list<qint64> list)
{
    QList<AIEvent> events;
    for (qint64 id : list)
        events << event(id);
    return events;
}

// The named zone and the fixed fall-back must give the same Beijing days.
class BeijingDays : public ::testing::TestWithParam<const char*> {
protected:
    QTimeZone zone() const { return beijingZone(GetParam()); }
};

TEST_P(BeijingDays, KeysAndBounds)
{
    const QTimeZone z = zone();
    EXPECT_EQ(dayKey(utc(2026, 10, 12, 7), z), QStringLiteral("2026-10-12"));
    // 07:00Z is 15:00 in Beijing on 10-12, and that day runs from 10-11T16:00Z to 10-12T16:00Z.
    const DayBounds b = dayBounds(utc(2026, 10, 12, 7), z);
    EXPECT_EQ(rfc3339(b.start), QStringLiteral("2026-10-11T16:00:00Z"));
    EXPECT_EQ(rfc3339(b.end), QStringLiteral("2026-10-12T16:00:00Z"));
    // 01:00 in Beijing belongs to the new day, not to the UTC date.
    EXPECT_EQ(dayKey(utc(2026, 10, 11, 17), z), QStringLiteral("2026-10-12"));
    // 15:59Z is 23:59 on 10-12 in Beijing, while 16:01Z is 00:01 on 10-13.
    EXPECT_FALSE(sameDay(utc(2026, 10, 12, 15, 59), utc(2026, 10, 12, 16, 1), z));
    EXPECT_TRUE(sameDay(utc(2026, 10, 11, 16, 0), utc(2026, 10, 12, 15, 59), z));

    const std::optional<DayBounds> fromKey = dayBounds(QStringLiteral("2026-10-12"), z);
    ASSERT_TRUE(fromKey.has_value());
    EXPECT_EQ(fromKey->start, b.start);
    EXPECT_EQ(fromKey->end, b.end);
    const DayBounds late = dayBounds(utc(2026, 10, 12, 15, 59), z);
    EXPECT_EQ(late.start, b.start);
}

TEST_P(BeijingDays, KeysReadBackAndWordsDoNot)
{
    const QTimeZone z = zone();
    // The cases include a leap day and the last UTC hour of a year, which is already the next year
    // in Beijing.
    for (const QDateTime& t : {utc(2026, 1, 1, 0), utc(2024, 2, 29, 12), utc(2026, 12, 31, 16)}) {
        const std::optional<DayBounds> back = dayBounds(dayKey(t, z), z);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(dayKey(back->start, z), dayKey(t, z));
    }
    // A key must be an exact zero-padded date with nothing around it; impossible days fail too.
    for (const char* bad : {"不是日期", "", "2026-1-12", "2026-10-32", "2026/10/12", " 2026-10-12", "2026-10-12x"})
        EXPECT_FALSE(dayBounds(QString::fromUtf8(bad), z).has_value()) << bad;
}

INSTANTIATE_TEST_SUITE_P(Zones, BeijingDays, ::testing::Values("Asia/Shanghai", "Nowhere/Unknown"));

TEST(BeijingZone, FallsBackToAFixedEightHours)
{
    const QTimeZone fallback = beijingZone("Nowhere/Unknown");
    ASSERT_TRUE(fallback.isValid());
    // Summer and winter both give eight hours, so the fall-back zone has no daylight saving.
    EXPECT_EQ(fallback.offsetFromUtc(utc(2026, 7, 1, 0)), 8 * 3600);
    EXPECT_EQ(fallback.offsetFromUtc(utc(2026, 1, 1, 0)), 8 * 3600);
    EXPECT_TRUE(cst().isValid());
}

TEST(Rfc3339Text, UtcWholeSeconds)
{
    // Milliseconds are dropped, not rounded up, and times in other zones are written in UTC.
    EXPECT_EQ(rfc3339(utc(2026, 10, 11, 16).addMSecs(999)), QStringLiteral("2026-10-11T16:00:00Z"));
    const QDateTime shanghai(QDate(2026, 10, 12), QTime(0, 0), QTimeZone("Asia/Shanghai"));
    EXPECT_EQ(rfc3339(shanghai), QStringLiteral("2026-10-11T16:00:00Z"));
}

TEST(EventLists, NewCount)
{
    const QList<AIEvent> e = ids({361, 360, 359, 358});
    // Counts the events whose id is not in the known set.
    EXPECT_EQ(newCount(e, {361, 360}), 2);
    EXPECT_EQ(newCount(e, {361, 360, 359, 358}), 0);
    EXPECT_EQ(newCount(e, {}), 0);
    EXPECT_EQ(newCount({}, {1, 2, 3}), 0);
    EXPECT_EQ(newCount(ids({7, 7, 1}), {1}), 2);  // a repeated id counts twice
}

TEST(EventLists, SameIDsMaxIDAndFilter)
{
    const QList<AIEvent> e = ids({361, 360, 359, 358});
    EXPECT_TRUE(sameIDs(e, ids({361, 360, 359, 358})));
    EXPECT_FALSE(sameIDs(e, ids({362, 361, 360, 359})));
    // The same ids in another order do not count as the same list.
    EXPECT_FALSE(sameIDs(e, ids({358, 359, 360, 361})));
    EXPECT_FALSE(sameIDs(e, ids({361, 360, 359})));
    EXPECT_TRUE(sameIDs({}, {}));
    EXPECT_EQ(maxID(e), 361);
    EXPECT_FALSE(maxID({}).has_value());

    const QList<AIEvent> f{event(1, 8), event(2, 9), event(3, 8)};
    // An empty camera set keeps every event; otherwise the matching events keep their original
    // order.
    EXPECT_EQ(filter(f, {}).size(), 3);
    const QList<AIEvent> kept = filter(f, {8});
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].id, 1);
    EXPECT_EQ(kept[1].id, 3);
}

TEST(EventLists, NewestText)
{
    EXPECT_EQ(newestText({}), QStringLiteral("——"));
    EXPECT_EQ(newestText(ids({1, 2})), QStringLiteral("——"));
    const QDateTime late = utc(2026, 10, 12, 9, 30);
    // The newest stamped event wins wherever it sits in the list. Events without a timestamp are
    // skipped, and a list with no timestamps gives the dash.
    const QList<AIEvent> e{event(1, 8, utc(2026, 10, 12, 7)), event(2, 8), event(3, 8, late)};
    const QString text = newestText(e);
    EXPECT_EQ(text.size(), 8);
    EXPECT_EQ(text, late.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
}

}  // namespace
