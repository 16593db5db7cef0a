// The clip decode loop over real clips, played from near the end: the clock reaches the
// last picture and the loop says the clip has ended, whatever length the header claims.
#include "Playback/ClipDecodeLoop.h"

#include "RecordingFixtures.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>

namespace {

// Fields of version-0 movie and media headers: the time scale and the duration.
constexpr qsizetype kTimeScale = 16;
// In a version-0 mvhd or mdhd, counted from the box type, come 4 type bytes, 1 version byte, 3
// flag bytes, then the 32-bit creation and modification times. That puts the time scale at 16 and
// the duration at 20.
constexpr qsizetype kDuration = 20;

// Reads at the first occurrence of the box name. editClip has already checked that this box exists
// and is long enough.
quint32 headerField(const QByteArray& bytes, const char* box, qsizetype field)
{
    return qFromBigEndian<quint32>(bytes.constData() + bytes.indexOf(box) + field);
}

void setHeaderField(QByteArray& bytes, const char* box, qsizetype field, quint32 value)
{
    qToBigEndian(value, bytes.data() + bytes.indexOf(box) + field);
}

// Adds 3 * 2^61 ticks to every fragment's base decode time (version 1, 64 bits).
void moveFragmentsLater(QByteArray& bytes)
{
    // Visits every "tfdt" occurrence. The bound at + 16 <= size keeps the version byte and a
    // 64-bit time at bytes 8 to 15 inside the buffer, and the next search starts four bytes on so
    // the same match is not found again.
    for (qsizetype at = bytes.indexOf("tfdt"); at >= 0 && at + 16 <= bytes.size(); at = bytes.indexOf("tfdt", at + 4)) {
        // Only version 1 holds a 64-bit time; version-0 boxes are left alone.
        if (bytes[at + 4] == 1) {
            char* time = bytes.data() + at + 8;
            // Adds 3 << 61 in unsigned 64-bit arithmetic and writes the sum back big-endian in
            // place.
            qToBigEndian(qFromBigEndian<quint64>(time) + (quint64{3} << 61), time);
        }
    }
}

// Refuses any file whose mvhd or mdhd is missing, too short to hold the duration, or not version
// 0, so the edits stay in bounds and see the 32-bit layout. The edits keep the size, so the buffer
// is written back whole from offset 0.
bool editClip(const QString& path, const std::function<void(QByteArray&)>& edit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    for (const char* box : {"mvhd", "mdhd"}) {
        const qsizetype at = bytes.indexOf(box);
        if (at < 0 || at + kDuration + 4 > bytes.size() || bytes[at + 4] != 0)
            return false;
    }
    edit(bytes);
    return file.seek(0) && file.write(bytes) == bytes.size();
}

// The callbacks fill these fields while the test thread polls them, so every access takes the
// mutex.
struct Played {
    std::mutex mutex;
    std::optional<double> duration;
    std::optional<QString> failure;
    // Stays -1 until the first time report.
    double lastTime = -1;
    bool ended = false;
};

struct HeaderCase {
    const char* label;
    bool fragmented;
    std::function<void(QByteArray&)> edit;
};

void PrintTo(const HeaderCase& c, std::ostream* os)
{
    *os << c.label;
}

class ClipDecodeLoopTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(ClipDecodeLoopTest, PlaysToTheLastPictureAndEnds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(rectest::placeClip(path, {.seconds = 2, .fragmented = GetParam().fragmented}));
    ASSERT_TRUE(editClip(path, GetParam().edit));

    Played played;
    ClipDecodeLoop::Callbacks callbacks;
    callbacks.ready = [&](std::uint64_t, double duration) {
        std::lock_guard lock(played.mutex);
        played.duration = duration;
    };
    callbacks.failed = [&](std::uint64_t, const QString& error, const QString&) {
        std::lock_guard lock(played.mutex);
        played.failure = error;
    };
    callbacks.time = [&](std::uint64_t, std::uint64_t, double seconds, bool) {
        std::lock_guard lock(played.mutex);
        played.lastTime = seconds;
    };
    callbacks.ended = [&](std::uint64_t) {
        std::lock_guard lock(played.mutex);
        played.ended = true;
    };
    callbacks.frame = [](std::uint64_t, const VideoFrame&) {};
    ClipDecodeLoop loop(std::move(callbacks));
    // Clip id 1 is what each callback receives first. The wait covers ready and failed alike, so a
    // broken edit fails the test quickly.
    loop.open(1, path);
    ASSERT_TRUE(vtltest::waitUntil([&] {
        std::lock_guard lock(played.mutex);
        return played.duration || played.failure;
    }));
    double duration = 0;
    {
        std::lock_guard lock(played.mutex);
        ASSERT_FALSE(played.failure) << played.failure->toStdString();
        duration = *played.duration;
    }

    // Seeks clip 1 to the duration it reported, then plays at four times speed so the end comes
    // soon.
    loop.seek(1, duration, 0, 1);
    loop.setRate(4);
    EXPECT_TRUE(vtltest::waitUntil([&] {
        std::lock_guard lock(played.mutex);
        return played.ended;
    }));
    std::lock_guard lock(played.mutex);
    // Twenty pictures over 2 s are 0.1 s apart, so the last one is at 1.9 s and 1.8 leaves one
    // picture of slack.
    EXPECT_GE(played.lastTime, 1.8);  // the last of the twenty pictures shows at 1.9 s
}

// The three headers: untouched; a movie duration cut to a quarter, so the header claims 0.5 s of a
// 2 s clip; and a fragmented clip whose fragments start far late.
INSTANTIATE_TEST_SUITE_P(Headers, ClipDecodeLoopTest,
                         testing::Values(HeaderCase{"as_long_as_the_pictures", false, [](QByteArray&) {}},
                                         HeaderCase{"a_quarter_of_the_pictures", false,
                                                    [](QByteArray& bytes) {
                                                        setHeaderField(bytes, "mvhd", kDuration,
                                                                       headerField(bytes, "mvhd", kDuration) / 4);
                                                    }},
                                         // Fragments that start 2^62 ticks late: seeking to the end
                                         // counts more ticks than 64 bits hold.
                                         HeaderCase{"fragments_starting_ages_late", true, moveFragmentsLater}),
                         [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.label; });

}  // namespace
