/*
 * Drives PlaybackViewModel over clips generated in a temporary directory. It covers loading with
 * and without autoplay, seeking and its clamping, rate changes, stop, reloading the same clip, and
 * the failure texts shown to the user and written to the log. The model is polled with waitUntil
 * and spinFor, and its signals are watched where a state can come and go between two polls. Each
 * fixture places a 2 s and an 8 s clip, and failure cases add damaged, empty, foreign and
 * unreadable files beside them.
 */
#include "RecordingFixtures.h"

#include "Playback/PlaybackViewModel.h"
#include "Video/FrameSlot.h"
#include "support/LogProbe.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace rectest;

namespace {

// The id and URL both come from the path. A missing duration means the length is unknown.
RecordingClip clipAt(const QString& path, std::optional<double> duration = std::nullopt)
{
    RecordingClip clip;
    clip.id = path;
    clip.url = QUrl::fromLocalFile(path);
    clip.camera = QStringLiteral("Cam");
    clip.duration = duration;
    return clip;
}

TEST(PlaybackViewModelText, TimeTextProgressAndDurationText)
{
    // Fractions are cut off (59.9 → "0:59") and hours appear from 3600 on; 7509 s is 2 h 5 min 9
    // s. Negative, infinite and NaN values all show "--:--".
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},          {59.9, "0:59"},    {3599, "59:59"}, {3600, "1:00:00"}, {7509, "2:05:09"},
        {-1, "--:--"},        {INFINITY, "--:--"}, {NAN, "--:--"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(PlaybackViewModel::timeText(seconds), QString::fromUtf8(text)) << seconds;

    PlaybackViewModel model;
    EXPECT_EQ(model.durationText(), "--:--");
    EXPECT_EQ(model.progress(), 0);
    EXPECT_EQ(model.rate(), 1.0f);
    // No clip: seek and play change nothing.
    model.seek(12);
    model.play();
    EXPECT_EQ(model.position(), 0);
    EXPECT_FALSE(model.isPlaying());
}

// Whether the model was ever seen playing past `seconds`. At a high rate a short clip can
// play to its end between two looks at the model, so the moment is caught as it is
// published.
class PlayedPast {
public:
    // The flag latches: once playing past seconds has been seen, it stays true. The connections
    // use m_context, so they end when this object is destroyed, and it must exist before the load
    // for no report to be missed.
    PlayedPast(PlaybackViewModel& model, double seconds)
    {
        const auto look = [this, &model, seconds] {
            m_seen = m_seen || (model.isPlaying() && model.position() > seconds);
        };
        QObject::connect(&model, &PlaybackViewModel::positionChanged, &m_context, look);
        QObject::connect(&model, &PlaybackViewModel::isPlayingChanged, &m_context, look);
    }
    bool seen() const { return m_seen; }

private:
    QObject m_context;
    bool m_seen = false;
};

class PlaybackViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_short = m_dir.filePath("Cam/20240105_080000.mp4");
        m_long = m_dir.filePath("Cam/20240105_090000.mp4");
        // The two clips are 2 s and 8 s long, unfragmented.
        ASSERT_TRUE(placeClip(m_short, {2.0, false}));
        ASSERT_TRUE(placeClip(m_long, {8.0, false}));
    }

    QTemporaryDir m_dir;
    QString m_short;
    QString m_long;
    // Declared after m_dir, so the model is destroyed before the directory and its files are
    // removed.
    PlaybackViewModel m_model;
};

TEST_F(PlaybackViewModelTest, AutoplayRunsToTheEndOnce)
{
    int ended = 0;
    m_model.onEnded = [&] { ++ended; };
    // Set before load, the rate applies to the autoplay, so the 2 s clip ends in about half a
    // second.
    m_model.setRate(4);
    const PlayedPast played(m_model, 0);
    m_model.load(clipAt(m_short), 0, true);
    ASSERT_TRUE(vtltest::waitUntil([&] { return m_model.ready(); }));
    EXPECT_NEAR(m_model.duration(), 2.0, 0.1);
    EXPECT_EQ(m_model.durationText(), "0:02");
    ASSERT_TRUE(vtltest::waitUntil([&] { return played.seen(); }));
    ASSERT_TRUE(vtltest::waitUntil([&] { return ended == 1; }, std::chrono::seconds(30)));
    EXPECT_FALSE(m_model.isPlaying());
    EXPECT_NEAR(m_model.position(), m_model.duration(), 0.15);
    // Progress is position over duration, capped at 1.
    EXPECT_EQ(m_model.progress(), std::min(1.0, m_model.position() / m_model.duration()));
    // This waits a while to show that onEnded fires only once and playback does not start again.
    vtltest::spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(m_model.isPlaying());
    // The last picture stays in the frame slot after the end.
    EXPECT_FALSE(m_model.player()->frameSlot()->take().frame.isNull());
}

TEST_F(PlaybackViewModelTest, WithoutAutoplayWaitsPausedAtTheOffset)
{
    m_model.load(clipAt(m_long), 3.5, false);
    // The requested position is reported before the clip is ready.
    EXPECT_EQ(m_model.position(), 3.5);  // at once
    EXPECT_FALSE(m_model.ready());
    ASSERT_TRUE(vtltest::waitUntil([&] { return m_model.ready(); }));
    vtltest::spinFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(m_model.isPlaying());
    EXPECT_NEAR(m_model.position(), 3.5, 0.01);
    EXPECT_EQ(m_model.player()->rate(), 0);

    // Loading the installed clip again only seeks; a learned length fills a zero duration only.
    const double duration = m_model.duration();
    RecordingClip again = clipAt(m_long, 99.0);
    m_model.load(again, 1.0, false);
    EXPECT_EQ(m_model.position(), 1.0);
    EXPECT_TRUE(m_model.ready());
    EXPECT_EQ(m_model.duration(), duration);
    EXPECT_EQ(m_model.current(), again);
}

TEST_F(PlaybackViewModelTest, SeekClampsToTheClip)
{
    m_model.load(clipAt(m_long), 0, false);
    m_model.seek(1000);
    // While the length is unknown only the lower bound applies, so -5 becomes 0.
    EXPECT_EQ(m_model.position(), 1000);  // no upper bound while the length is unknown
    m_model.seek(-5);
    EXPECT_EQ(m_model.position(), 0);
    ASSERT_TRUE(vtltest::waitUntil([&] { return m_model.ready(); }));
    m_model.seek(1000);
    EXPECT_NEAR(m_model.position(), 8.0, 0.1);
    // NaN is treated as 0.
    m_model.seek(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(m_model.position(), 0);
    m_model.seek(4.0);
    // 4 s of an 8 s clip gives progress 0.5.
    EXPECT_NEAR(m_model.progress(), 0.5, 0.01);
    EXPECT_EQ(PlaybackViewModel::timeText(m_model.position()) + " / " + m_model.durationText(), "0:04 / 0:08");
}

TEST_F(PlaybackViewModelTest, RateChosenWhilePausedAppliesAtPlay)
{
    m_model.load(clipAt(m_long), 0, false);
    ASSERT_TRUE(vtltest::waitUntil([&] { return m_model.ready(); }));
    // A rate chosen while paused is stored, and the player stays at rate 0 until play.
    m_model.setRate(2);
    EXPECT_EQ(m_model.player()->rate(), 0);
    EXPECT_FALSE(m_model.isPlaying());
    m_model.play();
    EXPECT_EQ(m_model.player()->rate(), 2.0f);
    EXPECT_TRUE(m_model.isPlaying());
    m_model.toggle();
    EXPECT_FALSE(m_model.isPlaying());
    EXPECT_EQ(m_model.player()->rate(), 0);
}

TEST_F(PlaybackViewModelTest, StopThenLoadPlaysAgain)
{
    m_model.load(clipAt(m_long), 0, true);
    ASSERT_TRUE(vtltest::waitUntil([&] { return m_model.isPlaying(); }));
    // Stop clears the clip, readiness, position, duration and the player's source.
    m_model.stop();
    EXPECT_FALSE(m_model.current());
    EXPECT_FALSE(m_model.isPlaying());
    EXPECT_FALSE(m_model.ready());
    EXPECT_EQ(m_model.position(), 0);
    EXPECT_EQ(m_model.duration(), 0);
    EXPECT_FALSE(m_model.player()->hasSource());
    // No late position report comes from the stopped player.
    vtltest::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(m_model.position(), 0);

    // After a stop, current() is empty, so loading the same path is a fresh load and not the
    // same-clip seek.
    m_model.load(clipAt(m_long), 0, true);
    ASSERT_TRUE(vtltest::waitUntil([&] { return m_model.isPlaying() && m_model.position() > 0.2; }));
}

TEST_F(PlaybackViewModelTest, GarbageFileFailsWithOneLogLine)
{
    const QString garbage = m_dir.filePath("Cam/20240105_100000.mp4");
    ASSERT_TRUE(placeBytes(garbage, 4096, 'g'));
    const uitest::LogProbe log(QStringLiteral("回放"));
    m_model.load(clipAt(garbage), 0, true);
    ASSERT_TRUE(vtltest::waitUntil([&] { return m_model.errorText().has_value(); }));
    EXPECT_FALSE(m_model.ready());
    EXPECT_TRUE(m_model.current());
    // The logged line carries the file name, the user's text, and the opener's detail in
    // full-width parentheses.
    const QString line = QStringLiteral("片段加载失败（20240105_100000.mp4）：") + *m_model.errorText() +
                         QStringLiteral("（not an MP4 file）");
    EXPECT_EQ(log.messages().count(line), 1) << log.messages().join(u'\n').toStdString();

    // The same clip again takes the same-clip path: no new attempt, no new line.
    m_model.load(clipAt(garbage), 0, true);
    // The error is still set right after the load, which shows no new attempt began.
    EXPECT_TRUE(m_model.errorText()) << "a new attempt would clear the failure at once";
    vtltest::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(log.messages().count(line), 1);

    // Another clip clears the failure.
    m_model.load(clipAt(m_short), 0, false);
    // A different clip clears the failure at once, before it finishes loading.
    EXPECT_FALSE(m_model.errorText());
    ASSERT_TRUE(vtltest::waitUntil([&] { return m_model.ready(); }));
}

// The user reads what is wrong with the file in Chinese; libav's English, or what the
// opener found, stays in the log beside it. A recording cut short is damaged; a file that
// never was one (text, filler) is no video; a file its owner may not read is unreadable
// (mode 000: even as root, who could open it, the owner's missing read permission counts).
TEST_F(PlaybackViewModelTest, FailureTextsSayWhatIsWrongWithTheFile)
{
    // From one valid clip: the first 500 bytes make a truncated file, the first 8 a header-only
    // file, and nothing at all an empty one.
    QFile whole(m_long);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray head = whole.read(500);
    const QString truncated = m_dir.filePath("Cam/truncated.mp4");
    vtltest::writeFile(truncated, head);
    const QString headerOnly = m_dir.filePath("Cam/header-only.mp4");
    vtltest::writeFile(headerOnly, head.left(8));
    const QString empty = m_dir.filePath("Cam/empty.mp4");
    vtltest::writeFile(empty, {});
    const QString garbage = m_dir.filePath("Cam/garbage.mp4");
    ASSERT_TRUE(placeBytes(garbage, 500, 'g'));
    const QString text = m_dir.filePath("Cam/notes.mp4");
    vtltest::writeFile(text, QStringLiteral("录像说明：这不是录像，只是一段文字。\n").repeated(40).toUtf8());
    const QString unreadable = m_dir.filePath("Cam/unreadable.mp4");
    ASSERT_TRUE(QFile::copy(m_short, unreadable));
    // Empty permissions give mode 000.
    ASSERT_TRUE(QFile::setPermissions(unreadable, QFileDevice::Permissions{}));

    const QString damaged = QStringLiteral("无法播放：文件已损坏或不完整");
    const QString notVideo = QStringLiteral("无法播放：这不是视频文件");
    const QString cannotRead = QStringLiteral("无法播放：文件无法读取");
    const struct {
        QString path;
        QString text;
        QString detail;  // empty: libav's, not checked
    } cases[] = {
        {truncated, damaged, {}},
        {headerOnly, damaged, {}},
        {empty, damaged, {}},
        {garbage, notVideo, QStringLiteral("not an MP4 file")},
        {text, notVideo, QStringLiteral("not an MP4 file")},
        {unreadable, cannotRead, QStringLiteral("Permission denied")},
        {m_dir.filePath("Cam/missing.mp4"), cannotRead, QStringLiteral("No such file or directory")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Each case has its own probe and model, so exactly one log line is expected.
        const uitest::LogProbe log(QStringLiteral("回放"));
        PlaybackViewModel model;
        model.load(clipAt(c.path), 0, true);
        ASSERT_TRUE(vtltest::waitUntil([&] { return model.errorText().has_value(); }));
        EXPECT_EQ(*model.errorText(), c.text);
        const QString line = QStringLiteral("片段加载失败（%1）：%2（").arg(QFileInfo(c.path).fileName(), c.text);
        ASSERT_EQ(log.messages().size(), 1);
        const QString logged = log.messages().constFirst();
        // Only the prefix is checked where the detail comes from libav.
        EXPECT_TRUE(logged.startsWith(line)) << logged.toStdString();
        if (!c.detail.isEmpty()) {
            EXPECT_EQ(logged, line + c.detail + QStringLiteral("）"));
        }
    }
}

// A failed load after a playing clip leaves neither its picture nor its playing state.
TEST_F(PlaybackViewModelTest, FailedLoadClearsThePictureAndThePlayingState)
{
    const QString broken = m_dir.filePath("Cam/broken.mp4");
    ASSERT_TRUE(placeBytes(broken, 500, 'g'));
    m_model.load(clipAt(m_long), 0, true);
    ASSERT_TRUE(vtltest::waitUntil([&] { return m_model.isPlaying() && m_model.position() > 0.2; }));
    ASSERT_FALSE(m_model.player()->frameSlot()->take().frame.isNull());

    m_model.load(clipAt(broken), 0, true);
    ASSERT_TRUE(vtltest::waitUntil([&] { return m_model.errorText().has_value(); }));
    EXPECT_FALSE(m_model.isPlaying());
    // After the failure the player is at rate 0 and the slot holds no picture of the earlier clip.
    EXPECT_EQ(m_model.player()->rate(), 0);
    EXPECT_TRUE(m_model.player()->frameSlot()->take().frame.isNull());
}

// Opening at an offset: the position never shows the file's start on its way there.
TEST_F(PlaybackViewModelTest, OpeningAtAnOffsetNeverReportsAnEarlierTime)
{
    QList<double> positions;
    QObject::connect(&m_model, &PlaybackViewModel::positionChanged, [&](double s) { positions << s; });
    // At double rate the position passes 4.0 soon after the 3.5 s start.
    m_model.setRate(2);
    m_model.load(clipAt(m_long), 3.5, true);
    ASSERT_TRUE(vtltest::waitUntil([&] { return m_model.position() > 4.0; }));
    ASSERT_FALSE(positions.isEmpty());
    for (qsizetype i = 0; i < positions.size(); ++i) {
        // Every report is at or after the offset and never earlier than the one before.
        EXPECT_GE(positions[i], 3.5) << "report " << i;
        if (i > 0)
            EXPECT_GE(positions[i], positions[i - 1]) << "report " << i;
    }
}

// After a stop and a new load, every picture that reaches the slot is of the new file.
TEST_F(PlaybackViewModelTest, PicturesOfAnEarlierFileNeverFollowAReload)
{
    const QString large = m_dir.filePath("Cam/large.mp4");
    // The 320×240 size is what every picture after the reload is checked against.
    ASSERT_TRUE(placeClip(large, {4.0, false, 320, 240}));
    m_model.setRate(8);
    const PlayedPast playedLong(m_model, 0.5);
    m_model.load(clipAt(m_long), 0, true);
    ASSERT_TRUE(vtltest::waitUntil([&] { return playedLong.seen(); }));

    FrameSlot* slot = m_model.player()->frameSlot();
    m_model.stop();
    // Stop empties the slot at once.
    EXPECT_TRUE(slot->take().frame.isNull());
    QList<QSize> sizes;
    // Queued, so take() runs from the event loop after each change; empty takes are skipped.
    QObject::connect(slot, &FrameSlot::changed, slot, [&] {
        const FrameSlot::Snapshot picture = slot->take();
        if (!picture.frame.isNull())
            sizes << QSize(picture.frame.width(), picture.frame.height());
    }, Qt::QueuedConnection);
    // Created before the load, so no publish of the new clip is missed.
    const PlayedPast playedLarge(m_model, 1.0);
    m_model.load(clipAt(large), 0, true);
    ASSERT_TRUE(vtltest::waitUntil([&] { return playedLarge.seen(); }));
    ASSERT_FALSE(sizes.isEmpty());
    for (const QSize& size : sizes)
        EXPECT_EQ(size, QSize(320, 240));
}

}  // namespace
