// The clip decode loop over real clips, played from near the end: the clock reaches the
// last picture and the loop says the clip has ended, whatever length the header claims.
#include "Playback/ClipDecodeLoop.h"

#include "RecordingFixtures.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

namespace {

// Divides the movie header's duration (version 0) by `divisor`.
bool shortenHeader(const QString& path, quint32 divisor)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const qsizetype type = bytes.indexOf("mvhd");
    if (type < 0 || type + 24 > bytes.size() || bytes[type + 4] != 0)
        return false;
    char* duration = bytes.data() + type + 20;
    qToBigEndian(qFromBigEndian<quint32>(duration) / divisor, duration);
    return file.seek(0) && file.write(bytes) == bytes.size();
}

struct Played {
    std::mutex mutex;
    std::optional<double> duration;
    std::optional<QString> failure;
    double lastTime = -1;
    bool ended = false;
};

struct HeaderCase {
    const char* label;
    quint32 divisor;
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
    ASSERT_TRUE(rectest::placeClip(path, {.seconds = 2}));
    if (GetParam().divisor != 1)
        ASSERT_TRUE(shortenHeader(path, GetParam().divisor));

    Played played;
    ClipDecodeLoop::Callbacks callbacks;
    callbacks.ready = [&](std::uint64_t, double duration) {
        std::lock_guard lock(played.mutex);
        played.duration = duration;
    };
    callbacks.failed = [&](std::uint64_t, const QString& error) {
        std::lock_guard lock(played.mutex);
        played.failure = error;
    };
    callbacks.time = [&](std::uint64_t, double seconds, bool) {
        std::lock_guard lock(played.mutex);
        played.lastTime = seconds;
    };
    callbacks.ended = [&](std::uint64_t) {
        std::lock_guard lock(played.mutex);
        played.ended = true;
    };
    callbacks.frame = [](const VideoFrame&) {};
    ClipDecodeLoop loop(std::move(callbacks));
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

    loop.seek(1, duration, 0);
    loop.setRate(4);
    EXPECT_TRUE(vtltest::waitUntil([&] {
        std::lock_guard lock(played.mutex);
        return played.ended;
    }));
    std::lock_guard lock(played.mutex);
    EXPECT_GE(played.lastTime, 1.8);  // the last of the twenty pictures shows at 1.9 s
}

INSTANTIATE_TEST_SUITE_P(Headers, ClipDecodeLoopTest,
                         testing::Values(HeaderCase{"as_long_as_the_pictures", 1},
                                         HeaderCase{"a_quarter_of_the_pictures", 4}),
                         [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.label; });

}  // namespace
