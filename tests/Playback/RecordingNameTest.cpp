/*
 * Unit tests for clip names and RecordingClip's display text. parseClipStart reads a
 * YYYYMMDD_HHMMSS start with an optional millisecond suffix and returns the fallback for anything
 * else. isClipFileName decides which folder entries count as clips. sizeText, durationText and
 * rangeText format the clip fields.
 */
#include "Playback/RecordingClip.h"
#include "Playback/RecordingFileName.h"
#include "Playback/RecordingScan.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

TEST(RecordingFileName, StartTable)
{
    // Differs from every named start, so any case that falls back shows up.
    const QDateTime fallback = local(2020, 2, 2, 2, 2, 2);
    struct Case {
        const char* name;
        QDateTime start;
        bool suffix;
    };
    // The millisecond part counts only as a positive integer: "+7" gives 7 ms, and 1500 carries
    // into the next second with any further text ignored. Zero, negative or non-numeric suffixes
    // keep the plain start without the flag. Extra underscores and a missing extension still
    // parse. A prefix, wrong digit counts, month 13, 30 February or hour 24 give the fallback.
    const Case cases[] = {
        {"20240105_083000.mp4", local(2024, 1, 5, 8, 30, 0), false},
        {"20240105_083000_250.mp4", local(2024, 1, 5, 8, 30, 0, 250), true},
        {"20240105_083000_0.mp4", local(2024, 1, 5, 8, 30, 0), false},
        {"20240105_083000_-5.mp4", local(2024, 1, 5, 8, 30, 0), false},
        {"20240105_083000_abc.mp4", local(2024, 1, 5, 8, 30, 0), false},
        {"20240105_083000_1500_x.mp4", local(2024, 1, 5, 8, 30, 1, 500), true},
        {"20240105_083000_+7.mp4", local(2024, 1, 5, 8, 30, 0, 7), true},
        {"20240105__083000.mp4", local(2024, 1, 5, 8, 30, 0), false},
        {"_20240105_083000_.mp4", local(2024, 1, 5, 8, 30, 0), false},
        {"20240105_083000", local(2024, 1, 5, 8, 30, 0), false},
        {"CLIP_20240105_083000.MP4", fallback, false},
        {"cam1_20240105_083000.mp4", fallback, false},
        {"20240105_0830.mp4", fallback, false},
        {"20240105083000.mp4", fallback, false},
        {"20241305_083000.mp4", fallback, false},
        {"20240230_083000.mp4", fallback, false},
        {"20240105_246000.mp4", fallback, false},
        {"2024010a_083000.mp4", fallback, false},
        // Beyond 64 bits the millisecond part does not read.
        {"20240105_083000_99999999999999999999.mp4", local(2024, 1, 5, 8, 30, 0), false},
        {"", fallback, false},
        {".mp4", fallback, false},
    };
    for (const Case& c : cases) {
        const ClipNameStart got = parseClipStart(QString::fromUtf8(c.name), fallback);
        EXPECT_EQ(got.start, c.start) << c.name;
        EXPECT_EQ(got.hasMillisecondSuffix, c.suffix) << c.name;
    }
}

TEST(RecordingFileName, HugeMillisecondsStayInRange)
{
    // The largest 64-bit count runs past the calendar: the start stays the named one.
    const auto got = parseClipStart(u"20240105_083000_9223372036854775807.mp4", QDateTime());
    EXPECT_TRUE(got.start.isValid());
    EXPECT_GE(got.start, local(2024, 1, 5, 8, 30, 0));
}

TEST(RecordingFileName, WhichEntriesAreClips)
{
    // The extension check ignores case; hidden names, other extensions and a bare "mp4" are
    // rejected.
    EXPECT_TRUE(isClipFileName(u"CLIP.MP4"));
    EXPECT_TRUE(isClipFileName(u"20240105_083000.mp4"));
    EXPECT_FALSE(isClipFileName(u".x.mp4"));
    EXPECT_FALSE(isClipFileName(u"._20240105_083000.mp4"));
    EXPECT_FALSE(isClipFileName(u"20240105_083000.mov"));
    EXPECT_FALSE(isClipFileName(u"mp4"));
}

TEST(RecordingClipText, SizeDurationAndRange)
{
    // Below 1048576 bytes the size is whole KB, so 1048575 / 1024 ≈ 1023.999 shows as 1024 KB.
    // From there it is MB with one decimal and no larger unit, so 10 GiB is 10240.0 MB.
    const std::pair<qint64, const char*> sizes[] = {{0, "0 KB"},         {512000, "500 KB"},
                                                    {1048575, "1024 KB"}, {1048576, "1.0 MB"},
                                                    {1572864, "1.5 MB"},  {10737418240LL, "10240.0 MB"}};
    for (const auto& [bytes, text] : sizes) {
        RecordingClip clip;
        clip.sizeBytes = bytes;
        EXPECT_EQ(clip.sizeText(), QString::fromUtf8(text)) << bytes;
    }
    // Empty, zero or negative lengths show a dash. Seconds are cut, not rounded, so 59.9 is 0:59.
    // Minutes do not roll into hours, so 3725 = 62 × 60 + 5 is 62:05.
    const std::pair<std::optional<double>, const char*> durations[] = {
        {std::nullopt, "—"}, {0.0, "—"}, {-3.0, "—"}, {59.9, "0:59"}, {61.0, "1:01"}, {3725.0, "62:05"}};
    for (const auto& [seconds, text] : durations) {
        RecordingClip clip;
        clip.duration = seconds;
        EXPECT_EQ(clip.durationText(), QString::fromUtf8(text)) << seconds.value_or(-99);
    }
    RecordingClip clip;
    clip.start = local(2024, 1, 5, 8, 30, 0);
    // Without a duration only the start clock is shown.
    EXPECT_EQ(clip.rangeText(), "08:30:00");
    clip.duration = 90;
    EXPECT_EQ(clip.rangeText(), QString::fromUtf8("08:30:00–08:31:30"));
    clip.start = local(2024, 1, 5, 23, 59, 30);
    clip.duration = 60;
    // The end runs past midnight and shows only its clock.
    EXPECT_EQ(clip.rangeText(), QString::fromUtf8("23:59:30–00:00:30"));
}

}  // namespace
