/*
 * Exercises RecordingLibrary against real temporary folders. It covers the scan of camera
 * subfolders into start-ordered clips, per-camera usage and totals, and day queries. It also
 * covers length probing through an injected LengthProbe, run in batches on
 * RecordingLibrary::probePool(), the skipping of entries that are not regular files, and moving a
 * clip to the trash. noProbe never learns a length, and GatedProbe blocks each call until the test
 * releases it, so the test controls batch timing. probeClipLength reads real clips made by
 * RecordingFixtures.
 */
#include "RecordingFixtures.h"

#include "Playback/ClipDecodeLoop.h"
#include "Playback/ClipLengthProbe.h"
#include "Playback/RecordingLibrary.h"
#include "support/LogProbe.h"
#include "support/PlantedFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

using namespace rectest;

namespace {

// Builds local-time values for the expected clip starts and scan dates.
QDateTime local(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Never answers, so every duration stays empty.
std::optional<double> noProbe(const QString&)
{
    return std::nullopt;
}

class RecordingLibraryTest : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return m_root.path() + u'/' + relative; }
    // ASSERT_TRUE in a void helper only leaves the helper, not the test; files default to 2048
    // bytes.
    void file(const QString& relative, qint64 size = 2048) { ASSERT_TRUE(placeBytes(path(relative), size)); }

    // A fresh root per test, removed with the fixture.
    QTemporaryDir m_root;
};

TEST_F(RecordingLibraryTest, ScanListsClipsCamerasUsageAndTotals)
{
    // The 1023 and 1024 byte sizes straddle the empty-clip threshold checked at the end.
    file("B/20240105_083000.mp4", 1024);
    file("A/20240105_083000.mp4", 1023);
    file("A/20240106_070000_250.mp4", 4096);
    file("A/CLIP.MP4", 5000);
    // CLIP.MP4 has no start in its name, so its start comes from this modification time; 4 January
    // sorts it first.
    ASSERT_TRUE(setModified(path("A/CLIP.MP4"), local(2024, 1, 4, 12, 0, 0)));
    // Hidden names, the .mov file, the nested sub folder, the loose root file and the folders
    // without clips must all stay out of the list.
    file("A/.tmp.mp4");
    file("A/._20240105_083000.mp4");
    file("A/20240105_083000.mov");
    file("A/sub/20240105_090000.mp4");
    file("OnlyNotes/readme.txt");
    file("loose.mp4");
    QDir().mkpath(path("Empty"));

    RecordingLibrary library(m_root.path(), noProbe);
    EXPECT_EQ(library.cameras(), (QStringList{"A", "B"}));
    // Three clips under A and one under B.
    ASSERT_EQ(library.clips().size(), 4);
    QStringList order;
    for (const RecordingClip& clip : library.clips())
        order << clip.camera + u'/' + clip.fileName();
    // Start ascending; "A" before "B" at equal starts.
    EXPECT_EQ(order, (QStringList{"A/CLIP.MP4", "A/20240105_083000.mp4", "B/20240105_083000.mp4",
                                  "A/20240106_070000_250.mp4"}));
    // Index 3 is the latest start, 6 January 07:00:00.250.
    const RecordingClip& named = library.clips().at(3);
    EXPECT_EQ(named.id, path("A/20240106_070000_250.mp4"));
    EXPECT_EQ(named.url, QUrl::fromLocalFile(named.id));
    EXPECT_TRUE(named.hasMillisecondSuffix);
    EXPECT_EQ(named.sizeBytes, 4096);
    EXPECT_FALSE(named.duration);
    EXPECT_EQ(library.clips().at(0).start, local(2024, 1, 4, 12, 0, 0));

    // CameraUsage holds a clip count and a byte sum: A has 3 clips and 1023 + 4096 + 5000 = 10119
    // bytes.
    EXPECT_EQ(library.usage().value("A"), (CameraUsage{3, 1023 + 4096 + 5000}));
    EXPECT_EQ(library.usage().value("B"), (CameraUsage{1, 1024}));
    EXPECT_EQ(library.usage().size(), 2);
    EXPECT_EQ(library.totalBytes(), 1023 + 4096 + 5000 + 1024);
    EXPECT_EQ(library.emptyClipCount(), 1);  // 1023 bytes is empty, 1024 is not
    EXPECT_FALSE(library.isScanning());
    // A scan has finished by the end of the constructor.
    EXPECT_TRUE(library.lastScan());
    EXPECT_GE(library.lastScanSeconds(), 0);
}

TEST_F(RecordingLibraryTest, DayQueriesUseExactNames)
{
    file("Front/20240105_083000.mp4");
    file("Front/20240105_235959.mp4");
    file("Front/20240107_000000.mp4");
    file("Front Door/20240106_120000.mp4");
    RecordingLibrary library(m_root.path(), noProbe);

    // With no camera given, dates() covers every camera, one midnight per day, newest first.
    const auto all = library.dates();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all.at(0), local(2024, 1, 7, 0, 0, 0));
    EXPECT_EQ(all.at(1), local(2024, 1, 6, 0, 0, 0));
    EXPECT_EQ(all.at(2), local(2024, 1, 5, 0, 0, 0));
    EXPECT_EQ(library.dates(QStringLiteral("Front")).size(), 2);
    // Camera names match exactly: neither a prefix nor a different case finds "Front".
    EXPECT_TRUE(library.dates(QStringLiteral("Fron")).isEmpty());
    EXPECT_TRUE(library.dates(QStringLiteral("front")).isEmpty());

    // Any time of day selects the whole day: 23:59:59 is in, and the next day's midnight belongs
    // to 7 January.
    const auto day = library.clips(QStringLiteral("Front"), local(2024, 1, 5, 18, 0, 0));
    ASSERT_EQ(day.size(), 2);
    EXPECT_EQ(day.at(0).fileName(), "20240105_083000.mp4");
    EXPECT_EQ(day.at(1).fileName(), "20240105_235959.mp4");
    // "Front D" is not a match for "Front Door".
    EXPECT_TRUE(library.clips(QStringLiteral("Front D"), local(2024, 1, 6, 0, 0, 0)).isEmpty());
    EXPECT_EQ(library.newestClipDate(), local(2024, 1, 7, 0, 0, 0));
}

TEST_F(RecordingLibraryTest, MissingOrEmptyRootGivesNothing)
{
    // An absent root and a root with no folders behave alike; lastScan is still set because a scan
    // ran.
    for (const QString& root : {m_root.path() + "/absent", m_root.path()}) {
        RecordingLibrary library(root, noProbe);
        EXPECT_TRUE(library.clips().isEmpty());
        EXPECT_TRUE(library.cameras().isEmpty());
        EXPECT_TRUE(library.usage().isEmpty());
        EXPECT_EQ(library.totalBytes(), 0);
        EXPECT_EQ(library.emptyClipCount(), 0);
        EXPECT_FALSE(library.newestClipDate());
        EXPECT_TRUE(library.dates().isEmpty());
        EXPECT_TRUE(library.lastScan());
    }
}

// A probe that waits at a gate the test opens, counting how many run at once.
struct GatedProbe {
    // Each probe call takes one permit; release(n) lets n waiting probes finish.
    QSemaphore gate;
    // started counts probe entries, active counts probes inside the call, and maxActive keeps the
    // peak of active.
    std::atomic<int> started{0};
    std::atomic<int> active{0};
    std::atomic<int> maxActive{0};
    // Answers 5.0 seconds unless a test replaces it.
    std::function<std::optional<double>(const QString&)> answer = [](const QString&) { return 5.0; };

    RecordingLibrary::LengthProbe probe()
    {
        // Captures a raw this, so the GatedProbe must outlive every probe call; the tests hold it
        // in a shared_ptr declared before the library.
        return [this](const QString& path) {
            ++started;
            const int now = ++active;
            int seen = maxActive.load();
            // Raises maxActive to now unless another thread has stored a larger value; on failure
            // compare_exchange_weak reloads seen and the loop retries.
            while (now > seen && !maxActive.compare_exchange_weak(seen, now)) {
            }
            gate.acquire();
            --active;
            return answer(path);
        };
    }
};

TEST_F(RecordingLibraryTest, ProbesInBatchesOfFourAndQueuesNothingTwice)
{
    // i * 100, padded to four digits, gives names from 20240105_080000 to 20240105_080800, for
    // example "0300" for i = 3.
    for (int i = 0; i < 9; ++i)
        file(QStringLiteral("Cam/20240105_08%1.mp4").arg(i * 100, 4, 10, QChar('0')));
    auto gated = std::make_shared<GatedProbe>();
    RecordingLibrary library(m_root.path(), gated->probe());
    ASSERT_EQ(library.clips().size(), 9);

    library.probeDurations(library.clips());
    library.probeDurations(library.clips());  // an immediate repeat queues nothing
    // The first batch is four probes.
    ASSERT_TRUE(vtltest::waitUntil([&] { return gated->started == 4; }));
    // Gives a fifth probe time to start if batches could overlap.
    vtltest::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(gated->started, 4);  // the next batch waits for this one
    // Releasing the first batch lets the second start.
    gated->gate.release(4);
    ASSERT_TRUE(vtltest::waitUntil([&] { return gated->started == 8; }));
    // Once the second batch has started, the first batch's four lengths are on the clips.
    EXPECT_EQ(std::count_if(library.clips().cbegin(), library.clips().cend(),
                            [](const RecordingClip& c) { return c.duration.has_value(); }),
              4);
    gated->gate.release(4);
    // The ninth clip goes alone in a third batch.
    ASSERT_TRUE(vtltest::waitUntil([&] { return gated->started == 9; }));
    gated->gate.release(1);
    ASSERT_TRUE(vtltest::waitUntil([&] {
        return std::all_of(library.clips().cbegin(), library.clips().cend(),
                           [](const RecordingClip& c) { return c.duration == 5.0; });
    }));
    // No more than four probes ever ran at once.
    EXPECT_EQ(gated->maxActive, 4);
    EXPECT_FALSE(library.isProbing(library.clips().first().id));

    // Known lengths are never probed again and survive a rescan. A probe started now would
    // pass the gate, and has run once the pool is idle.
    gated->gate.release(100);
    // Every length is known, so nothing is queued; the rescan sees the same files and keeps the
    // lengths.
    library.probeDurations(library.clips());
    library.rescan();
    EXPECT_EQ(library.clips().first().duration, 5.0);
    ASSERT_TRUE(vtltest::waitForPool(RecordingLibrary::probePool()));
    EXPECT_EQ(gated->started, 9);
}

TEST_F(RecordingLibraryTest, FailedProbeStaysWithoutLengthAndIsQueuedAgain)
{
    file("Cam/20240105_080000.mp4");
    auto gated = std::make_shared<GatedProbe>();
    // Every probe fails.
    gated->answer = [](const QString&) { return std::optional<double>(); };
    // Permits are given in advance, so probes never wait.
    gated->gate.release(100);
    RecordingLibrary library(m_root.path(), gated->probe());
    const QString id = library.clips().first().id;
    library.probeDurations(library.clips());
    // The clip counts as probing as soon as it is queued, before the probe has run.
    EXPECT_TRUE(library.isProbing(id));
    ASSERT_TRUE(vtltest::waitUntil([&] { return !library.isProbing(id); }));
    EXPECT_FALSE(library.clips().first().duration);
    // A failure leaves the clip eligible, so this second call probes it again and started reaches
    // 2.
    library.probeDurations(library.clips());
    ASSERT_TRUE(vtltest::waitUntil([&] { return gated->started == 2 && !library.isProbing(id); }));
}

TEST_F(RecordingLibraryTest, LibraryReleasedMidProbeStopsAfterItsBatch)
{
    for (int i = 0; i < 9; ++i)
        file(QStringLiteral("Cam/20240105_08%1.mp4").arg(i * 100, 4, 10, QChar('0')));
    auto gated = std::make_shared<GatedProbe>();
    // Held by unique_ptr so the library can be destroyed while its first batch is blocked.
    auto library = std::make_unique<RecordingLibrary>(m_root.path(), gated->probe());
    library->probeDurations(library->clips());
    ASSERT_TRUE(vtltest::waitUntil([&] { return gated->started == 4; }));
    library.reset();
    // Enough permits for all nine, so only the absence of a further batch keeps started at 4.
    gated->gate.release(9);
    // The batch's results reach the GUI thread, where a next batch would be started.
    ASSERT_TRUE(vtltest::waitForPool(RecordingLibrary::probePool()));
    // Runs the queued result delivery on this thread, where a next batch would be started, then
    // waits for any such batch.
    ASSERT_TRUE(vtltest::runQueuedCalls());
    ASSERT_TRUE(vtltest::waitForPool(RecordingLibrary::probePool()));
    EXPECT_EQ(gated->started, 4);
}

TEST_F(RecordingLibraryTest, RealClipsProbeWithinATenthOfTheirLength)
{
    // Three seconds, not fragmented, default 160x120.
    ASSERT_TRUE(placeClip(path("Cam/20240105_080000.mp4"), {3.0, false}));
    // Fragmented, so the length must come from the fragments rather than the header.
    ASSERT_TRUE(placeClip(path("Cam/20240105_080100.mp4"), {4.0, true}));
    // Filler bytes, not a clip: its probe finds no length.
    file("Cam/20240105_080200.mp4", 4096);  // garbage
    RecordingLibrary real(m_root.path(), probeClipLength);
    real.probeDurations(real.clips());
    ASSERT_TRUE(vtltest::waitUntil([&] {
        return std::none_of(real.clips().cbegin(), real.clips().cend(),
                            [&](const RecordingClip& c) { return real.isProbing(c.id); });
    }));
    // Start order 08:00, 08:01, 08:02 matches the indexes below.
    ASSERT_EQ(real.clips().size(), 3);
    ASSERT_TRUE(real.clips().at(0).duration);
    EXPECT_NEAR(*real.clips().at(0).duration, 3.0, 0.1);
    ASSERT_TRUE(real.clips().at(1).duration);
    EXPECT_NEAR(*real.clips().at(1).duration, 4.0, 0.1);
    EXPECT_FALSE(real.clips().at(2).duration);
}

// A FIFO or a folder named like a clip is left out of the list (said once in the log), and
// a probe asked for such a path answers at once instead of holding its thread.
TEST_F(RecordingLibraryTest, EntriesThatAreNoRegularFileAreSkipped)
{
    ASSERT_TRUE(placeClip(path("Cam/20240105_080000.mp4"), {3.0, false}));
    // Planted at clip-like names: a FIFO, a symbolic link to a FIFO, and a folder ending in .mp4.
    const vtltest::PlantedFile fifo{vtltest::PlantedFile::Kind::Fifo};
    fifo.plant(path("Cam/20240105_080100.mp4"));
    const vtltest::PlantedFile link{vtltest::PlantedFile::Kind::LinkToFifo};
    link.plant(path("Cam/20240105_080200.mp4"));
    QDir().mkpath(path("Cam/20240105_080300.mp4"));
    const QStringList skipped{path("Cam/20240105_080100.mp4"), path("Cam/20240105_080200.mp4"),
                              path("Cam/20240105_080300.mp4")};
    // Collects log messages from here on, to compare with one line per skipped entry.
    const uitest::LogProbe log(QStringLiteral("回放"));
    std::optional<RecordingLibrary> real;
    {
        // The watchdog flags a hang if these probe calls on FIFO paths block instead of returning.
        const vtltest::HangWatchdog watchdog(QStringLiteral("recordings with FIFOs"));
        EXPECT_FALSE(probeClipLength(path("Cam/20240105_080100.mp4")));
        EXPECT_FALSE(probeClipLength(path("Cam/20240105_080200.mp4")));
        real.emplace(m_root.path(), probeClipLength);
        real->probeDurations(real->clips());
        // value(0) returns a default clip if the list were empty, so the wait never indexes out of
        // range.
        ASSERT_TRUE(vtltest::waitUntil([&] { return !real->isProbing(real->clips().value(0).id); }));
    }
    // Only the real clip is listed.
    ASSERT_EQ(real->clips().size(), 1);
    EXPECT_TRUE(real->clips().at(0).duration);
    QStringList expected;
    for (const QString& entry : skipped)
        expected << QStringLiteral("录像文件夹中的 %1 不是普通文件，已跳过").arg(entry);
    // Both lists are sorted, so the order in which entries were logged does not matter.
    std::sort(expected.begin(), expected.end());
    QStringList messages = log.messages();
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, expected);
    // A rescan with the same entries in place logs nothing new.
    real->rescan();
    EXPECT_EQ(log.messages().size(), expected.size()) << "said once while they stay";
    // Skipping leaves the FIFO where it was.
    EXPECT_TRUE(fifo.isAt(skipped[0]));

    // Played anyway (a FIFO put in a listed clip's place): a failure, not a held thread.
    std::mutex mutex;
    // The failed callback may run on another thread, so failure is guarded by mutex.
    std::optional<QString> failure;
    ClipDecodeLoop::Callbacks callbacks;
    callbacks.failed = [&](std::uint64_t, const QString& error, const QString& detail) {
        const std::lock_guard lock(mutex);
        failure = error + QLatin1Char('|') + detail;
    };
    const vtltest::HangWatchdog watchdog(QStringLiteral("playing a FIFO"));
    ClipDecodeLoop loop(callbacks);
    // Opens the FIFO path directly, as if it had replaced a listed clip.
    loop.open(1, skipped[0]);
    ASSERT_TRUE(vtltest::waitUntil([&] {
        const std::lock_guard lock(mutex);
        return failure.has_value();
    }));
    const std::lock_guard lock(mutex);
    // error and detail joined by '|' as the callback built them.
    EXPECT_EQ(*failure, QStringLiteral("无法播放：文件无法读取|not a regular file"));
}

TEST_F(RecordingLibraryTest, LengthOfARewrittenFileIsLearnedAnew)
{
    // A fragmented clip cut at half, as while the recorder is still writing it.
    const QString clipPath = path("Cam/20240105_080000.mp4");
    // A six-second fragmented clip whose first half of bytes is written below.
    const QString whole = encodedClip({6.0, true});
    ASSERT_FALSE(whole.isEmpty());
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    // Creates the folders and an empty file before the half is written.
    ASSERT_TRUE(placeBytes(clipPath, 0));
    {
        QFile half(clipPath);
        ASSERT_TRUE(half.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(half.write(bytes.left(bytes.size() / 2)), bytes.size() / 2);
    }
    RecordingLibrary library(m_root.path(), probeClipLength);
    library.probeDurations(library.clips());
    ASSERT_TRUE(vtltest::waitUntil([&] { return library.clips().first().duration.has_value(); }));
    // Half the bytes yields less than five seconds.
    EXPECT_LT(*library.clips().first().duration, 5.0);

    // The whole clip replaces the half at the same path.
    ASSERT_TRUE(placeClip(clipPath, {6.0, true}));
    library.rescan();
    // After the rewrite, the rescan drops the learned length.
    EXPECT_FALSE(library.clips().first().duration);
    library.probeDurations(library.clips());
    ASSERT_TRUE(vtltest::waitUntil([&] { return library.clips().first().duration.has_value(); }));
    EXPECT_NEAR(*library.clips().first().duration, 6.0, 0.1);
}

// Checks trash() on a clip whose file exists and on one whose file has vanished; expects the home
// trash under ~/.local/share/Trash.
TEST(RecordingLibraryTrash, MovesTheFileToTheTrashAndRescans)
{
    // Under the home folder, so the file goes to the home trash.
    QTemporaryDir root(QDir::homePath() + "/recordings-XXXXXX");
    ASSERT_TRUE(placeBytes(root.path() + "/Front/20240105_080000.mp4", 3000));
    ASSERT_TRUE(placeBytes(root.path() + "/Back/20240105_080000.mp4", 2000));
    RecordingLibrary library(root.path(), noProbe);
    ASSERT_EQ(library.clips().size(), 2);
    const uitest::LogProbe log(QStringLiteral("回放"));
    // Equal starts order cameras by name, so Back is first and Front second.
    const RecordingClip front = library.clips().at(1);
    ASSERT_EQ(front.camera, "Front");

    // Trashing also rescans, so Front disappears from cameras, totals and usage.
    ASSERT_TRUE(library.trash(front));
    EXPECT_FALSE(QFile::exists(front.id));
    const QString trash = QDir::homePath() + "/.local/share/Trash";
    EXPECT_TRUE(QFile::exists(trash + "/files/20240105_080000.mp4"));
    // The trash keeps the file under files/ and a .trashinfo record under info/.
    EXPECT_TRUE(QFile::exists(trash + "/info/20240105_080000.mp4.trashinfo"));
    EXPECT_EQ(log.messages().count(QStringLiteral("已移入废纸篓：Front/20240105_080000.mp4")), 1);
    EXPECT_EQ(library.cameras(), QStringList{"Back"});
    EXPECT_EQ(library.totalBytes(), 2000);
    EXPECT_FALSE(library.usage().contains("Front"));

    // A clip whose file vanished: false, a warning, nothing changed.
    const RecordingClip back = library.clips().at(0);
    // Removed behind the library's back, so its list still holds the clip.
    ASSERT_TRUE(QFile::remove(back.id));
    const auto before = library.clips();
    EXPECT_FALSE(library.trash(back));
    // A failed trash leaves the list and the totals as they were.
    EXPECT_EQ(library.clips(), before);
    EXPECT_EQ(library.totalBytes(), 2000);
    const QStringList lines = log.messages();
    EXPECT_EQ(std::count_if(lines.cbegin(), lines.cend(),
                            [](const QString& line) { return line.startsWith(u"移入废纸篓失败（20240105_080000.mp4）："); }),
              1);
}

}  // namespace
