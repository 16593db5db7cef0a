/*
 * Checks the playback seek arithmetic, the day strip's geometry and the scrub bar's pointer
 * handling. The seek arithmetic covers matching camera names, placing a moment among a day's
 * clips, wording a gap and hit-testing. Clips come from clipAt as offsets from one local-time
 * midnight, so every case reads in seconds into the day. Table cases carry a description that is
 * streamed into each failed expectation. The scrub bar test drives a real shown widget with
 * synthetic pointer events and compares the ordered list of callbacks it fired.
 */
#include "Playback/RecordingClip.h"
#include "UI/Media/ScrubBar.h"
#include "UI/Playback/DayTimeline.h"
#include "Playback/PlaybackSeekMath.h"


#include "PointerEvents.h"

#include <gtest/gtest.h>

namespace {

// Local-time midnight that every clip start and moment is offset from; at10 below is 36000 s after
// it.
const QDateTime kDay = QDateTime(QDate(2024, 1, 5), QTime(0, 0), Qt::LocalTime);

// The id defaults to the start seconds as text (36000 gives "36000") so tables can name clips by
// start. The size defaults to 1 MiB, which the cases treat as a real clip, while 500 or 1023 bytes
// make a clip count as empty.
RecordingClip clipAt(int secondsIntoDay, std::optional<double> duration, const QString& name = {},
                     qint64 size = 1 << 20)
{
    RecordingClip clip;
    clip.start = kDay.addSecs(secondsIntoDay);
    clip.duration = duration;
    clip.sizeBytes = size;
    clip.id = name.isEmpty() ? QString::number(secondsIntoDay) : name;
    return clip;
}

TEST(PlaybackSeekMath, CameraMatching)
{
    using PlaybackSeekMath::matchCamera;
    // An exact name wins over a shorter candidate that is its prefix.
    EXPECT_EQ(matchCamera({"Front", "Front Door"}, "Front Door"), "Front Door");
    // Prefixes match in both directions; with two candidates that are both prefixes of "ABC", the
    // expected pick is "A".
    EXPECT_EQ(matchCamera({"A", "AB"}, "ABC"), "A");
    EXPECT_EQ(matchCamera({"Garage Cam"}, "Garage"), "Garage Cam");
    EXPECT_EQ(matchCamera({"Front"}, ""), std::nullopt);
    EXPECT_EQ(matchCamera({"Front"}, "Back"), std::nullopt);
    EXPECT_EQ(matchCamera({}, "Front"), std::nullopt);
    EXPECT_EQ(matchCamera({"front"}, "Front"), std::nullopt);  // case counts
}

TEST(PlaybackSeekMath, LocateTable)
{
    const QDateTime at10 = kDay.addSecs(36000);
    struct Case {
        const char* what;
        QList<RecordingClip> clips;
        QDateTime moment;
        QString clip;
        double offset;
        double gap;
    };
    // When no non-empty clip holds the moment, the nearest start wins and the gap is the distance
    // to it. For example, with starts at 36000 and 36100, a moment at 36070 is 70 s from the first
    // and 30 s from the second, so it lands on 36100 with gap 30. Ties go to the earlier clip.
    // Empty clips are passed over both as holder and as nearest start: at 36120 the empty 36100
    // clip is skipped, and 36000 (120 s) beats 36300 (180 s).
    const Case cases[] = {
        {"0.5 s before a start", {clipAt(36000, 60)}, at10.addMSecs(-500), "36000", 0, 0},
        {"10 s into an unknown length", {clipAt(36000, std::nullopt)}, at10.addSecs(10), "36000", 10, 0},
        {"16 s after an unknown length", {clipAt(36000, std::nullopt)}, at10.addSecs(16), "36000", 0, 16},
        {"two spans hold it: the earlier", {clipAt(36000, 100), clipAt(36050, 100)}, at10.addSecs(60), "36000", 60, 0},
        {"equally far: the earlier", {clipAt(36000, 10), clipAt(36040, 10)}, at10.addSecs(20), "36000", 0, 20},
        {"exactly at the end", {clipAt(36000, 60)}, at10.addSecs(60), "36000", 60, 0},
        {"nearest start after a gap", {clipAt(36000, 10), clipAt(36100, 10)}, at10.addSecs(70), "36100", 0, 30},
        {"an empty clip holding it is passed over", {clipAt(36000, 10), clipAt(36100, std::nullopt, "empty", 500)},
         at10.addSecs(105), "36000", 0, 105},
        {"an empty nearest start is passed over",
         {clipAt(36000, 10), clipAt(36100, 10, "empty", 1023), clipAt(36300, 10)}, at10.addSecs(120), "36000", 0, 120},
    };
    for (const Case& c : cases) {
        const auto got = PlaybackSeekMath::locate(c.clips, c.moment);
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(got->clip.id, c.clip) << c.what;
        EXPECT_DOUBLE_EQ(got->offset, c.offset) << c.what;
        EXPECT_NEAR(got->gap, c.gap, 1e-9) << c.what;
    }
    // No clips, or only empty ones, give no location at all.
    EXPECT_FALSE(PlaybackSeekMath::locate({}, at10));
    EXPECT_FALSE(PlaybackSeekMath::locate({clipAt(36000, 10, "empty", 500)}, at10));
    // The empty clip starting at 36010 is the later start before 36020 but is skipped, so 36000 is
    // returned.
    EXPECT_EQ(PlaybackSeekMath::lastStartingBefore({clipAt(36000, 10), clipAt(36010, 10, "empty", 500)}, at10.addSecs(20))->id,
              "36000");
}

TEST(PlaybackSeekMath, GapTexts)
{
    // Below a minute the gap is rounded to whole seconds: 59.6 shows 60 and 59.4 shows 59. From 60
    // s on it shows whole minutes with no hour unit, so a full day stays 1440 minutes.
    const std::pair<double, const char*> cases[] = {
        {30, "30 秒"}, {59.6, "60 秒"}, {59.4, "59 秒"}, {600, "10 分钟"}, {60, "1 分钟"}, {1440 * 60, "1440 分钟"}};
    for (const auto& [gap, text] : cases)
        EXPECT_EQ(PlaybackSeekMath::gapText(gap), QString::fromUtf8(text)) << gap;

    // The playback screen's notice counts hours from the first whole hour on.
    const std::pair<double, const char*> withHours[] = {
        {30, "30 秒"},        {600, "10 分钟"},          {59 * 60, "59 分钟"},        {3600, "1 小时"},
        {3570, "1 小时"},     {3660, "1 小时 1 分钟"},   {1855 * 60, "30 小时 55 分钟"}, {1440 * 60, "24 小时"},
    };
    // Minutes are rounded before hours are split off: 3570 s is 59.5 minutes, which rounds to 60
    // and reads as 1 hour. Zero minutes are left out, as in 24 hours.
    for (const auto& [gap, text] : withHours)
        EXPECT_EQ(PlaybackSeekMath::gapTextWithHours(gap), QString::fromUtf8(text)) << gap;
}

TEST(PlaybackSeekMath, HitTestTable)
{
    // An unknown length at 3600, a 30 s clip from 3660 to 3690, and a 10 s clip at 3800.
    const QList<RecordingClip> clips{clipAt(3600, std::nullopt, "unknown"), clipAt(3660, 30, "known"),
                                     clipAt(3800, 10, "late")};
    struct Case {
        int second;
        const char* clip;
        double offset;
    };
    const Case cases[] = {
        {3603, "unknown", 0},  // 3 s after an unknown length: its start is nearest
        {3600, "unknown", 0},
        {3690, "known", 30},   // exactly at the end
        {3691, "known", 0},    // nearer start than the late clip? 3691-3660=31 vs 109
        {3735, "known", 0},    // 75 vs 65 from "late": late is nearer
        {3630, "unknown", 0},  // equally far from 3600 and 3660: the earlier
    };
    for (const Case& c : cases) {
        // hitTest gives the clip and the offset into it. Outside a span the offset is 0 and the
        // nearest start wins: 3691 is 31 s from 3660 and 109 s from 3800. Unlike locate, 3 s after
        // the start of the unknown-length clip also gives offset 0.
        const auto hit = PlaybackSeekMath::hitTest(clips, kDay.addSecs(c.second));
        ASSERT_TRUE(hit) << c.second;
        // For 3735 the table's clip is not used: "late" starts 65 s away against 75 s back to
        // "known", so only the id is checked, as "late".
        if (c.second == 3735) {
            EXPECT_EQ(hit->first.id, "late");
            continue;
        }
        EXPECT_EQ(hit->first.id, QString::fromUtf8(c.clip)) << c.second;
        EXPECT_DOUBLE_EQ(hit->second, c.offset) << c.second;
    }
    // An empty clip list gives no hit.
    EXPECT_FALSE(PlaybackSeekMath::hitTest({}, kDay));
}

TEST(DayTimelineGeometry, SpansAndFractions)
{
    // 1000 points across an 86400 s day is 1/86.4 point per second, so a start at 43200 s lands on
    // x 500 and an 8640 s clip is 100 points wide.
    const QSizeF strip(1000, 44);
    // Unknown length drawn as 8 s, at least 4 points; 2 s on 1000 points is 4 points.
    const QRectF unknown = DayTimeline::spanRect(clipAt(43200, std::nullopt), kDay, strip);
    EXPECT_DOUBLE_EQ(unknown.x(), 500);
    EXPECT_DOUBLE_EQ(unknown.width(), 4);
    // Spans sit 5 points below the strip's top and are 28 points tall on a 44-point strip.
    EXPECT_DOUBLE_EQ(unknown.y(), 5);
    EXPECT_DOUBLE_EQ(unknown.height(), 44 - 16);
    EXPECT_DOUBLE_EQ(DayTimeline::spanRect(clipAt(0, 2), kDay, strip).width(), 4);
    EXPECT_DOUBLE_EQ(DayTimeline::spanRect(clipAt(0, 8640), kDay, strip).width(), 100);
    // fractionAt clamps x over the width into 0..1: -5 gives 0, and 1200 on 1000 gives 1.
    EXPECT_DOUBLE_EQ(DayTimeline::fractionAt(-5, 1000), 0);
    EXPECT_DOUBLE_EQ(DayTimeline::fractionAt(1200, 1000), 1);
    EXPECT_DOUBLE_EQ(DayTimeline::fractionAt(0.5, 0), 0.5);  // a width below 1 counts as 1
}

struct ScrubLog {
    QStringList calls;
    // The lambdas capture this, so the log has to outlive every event sent to the bar.
    void attach(ScrubBar& bar)
    {
        bar.onBegan = [this] { calls << "began"; };
        bar.onChanged = [this](double f) { calls << QStringLiteral("changed(%1)").arg(f); };
        bar.onEnded = [this](double f) { calls << QStringLiteral("ended(%1)").arg(f); };
    }
};

TEST(ScrubBarPointer, ClickDragDisabledAndEndedWhileDisabled)
{
    ScrubBar bar;
    bar.resize(200, 18);
    bar.show();
    ScrubLog log;
    log.attach(bar);
    // On a 200-point bar, x 100 is fraction 0.5; a click fires began, one changed and ended, all
    // at the same fraction.
    pointer::click(&bar, QPointF(100, 9));
    EXPECT_EQ(log.calls, (QStringList{"began", "changed(0.5)", "ended(0.5)"}));

    log.calls.clear();
    pointer::press(&bar, QPointF(50, 9));
    pointer::move(&bar, QPointF(-30, 9));
    EXPECT_TRUE(bar.isDragging());
    EXPECT_DOUBLE_EQ(bar.shownValue(), 0);
    // Positions outside the bar clamp: x -30 gives 0 during the drag, and the release at 260 ends
    // at 1 with no changed(1) before it.
    pointer::release(&bar, QPointF(260, 9));
    EXPECT_EQ(log.calls, (QStringList{"began", "changed(0.25)", "changed(0)", "ended(1)"}));

    log.calls.clear();
    bar.setEnabled(false);
    pointer::click(&bar, QPointF(100, 9));
    EXPECT_TRUE(log.calls.isEmpty());

    // A drag under way when the owner disables the bar still ends.
    bar.setEnabled(true);
    pointer::press(&bar, QPointF(40, 9));
    // Disabling mid-drag fires ended at the last value, 40/200 = 0.2, and leaves the bar no longer
    // dragging.
    bar.setEnabled(false);
    EXPECT_EQ(log.calls, (QStringList{"began", "changed(0.2)", "ended(0.2)"}));
    EXPECT_FALSE(bar.isDragging());

    bar.setEnabled(true);
    // setProgress clamps the shown value into 0..1.
    bar.setProgress(1.5);
    EXPECT_DOUBLE_EQ(bar.shownValue(), 1);
    bar.setProgress(-0.2);
    EXPECT_DOUBLE_EQ(bar.shownValue(), 0);
}

}  // namespace
