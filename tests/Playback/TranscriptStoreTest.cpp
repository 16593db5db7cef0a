/*
 * Tests the reading of transcript records from JSON lines, with field types, defaults and length
 * caps. It tests readTranscriptText's skipping and stable sorting of lines. It tests
 * TranscriptStore, which loads the day file named by the Shanghai day key in the background and
 * answers near, hasAnySpeech and camera-list queries over the loaded lines. record() builds one
 * line with a camera, start and text, plus a fixed duration and peak.
 */
#include "Core/TextTrim.h"
#include "Playback/TranscriptFile.h"
#include "Playback/TranscriptStore.h"
#include "support/LogProbe.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Expectations are in UTC so they do not depend on the system zone.
QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

QByteArray record(const char* camera, const char* start, const char* text = "你好")
{
    // Pieces are joined without JSON escaping, so callers pass text that needs none.
    return QByteArray("{\"camera\":\"") + camera + "\",\"start\":\"" + start + "\",\"text\":\"" + text +
           "\",\"duration_s\":1.5,\"rms_peak\":880}";
}

TEST(TranscriptRecord, KeysTypesAndDefaults)
{
    const auto full = readTranscriptRecord(
        R"({"schema":"vtl.asr.v1","camera":"客厅","start":"2024-06-01T08:31:00+08:00","text":"有人吗","duration_s":2.25,"rms_peak":-3,"lang":"zh"})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->camera, "客厅");
    // 08:31 at +08:00 is 00:31 UTC.
    EXPECT_EQ(full->start, utc(2024, 6, 1, 0, 31, 0));
    EXPECT_EQ(full->durationS, 2.25);
    EXPECT_EQ(full->rmsPeak, -3);
    // The id joins the camera and the raw start text with '|'.
    EXPECT_EQ(full->id, QStringLiteral("客厅|2024-06-01T08:31:00+08:00"));

    // A null camera gets the placeholder name; missing numbers read as 0 and a missing start as
    // empty raw text.
    const auto onlyText = readTranscriptRecord(R"({"text":"x","camera":null})");
    ASSERT_TRUE(onlyText);
    EXPECT_EQ(onlyText->camera, QStringLiteral("未知设备"));
    EXPECT_EQ(onlyText->startRaw, "");
    EXPECT_FALSE(onlyText->hasStart());
    EXPECT_EQ(onlyText->durationS, 0);
    EXPECT_EQ(onlyText->rmsPeak, 0);
    EXPECT_EQ(onlyText->id, QStringLiteral("未知设备|"));
    EXPECT_EQ(onlyText->clockText(), "");

    // Space without a zone reads as UTC: the same moment as +08:00 eight hours on.
    const auto spaced = readTranscriptRecord(R"({"start":"2024-06-01 00:31:00"})");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->start, full->start);
    // A clock without a date is no start, but clockText still returns the raw text.
    const auto clockOnly = readTranscriptRecord(R"({"start":"08:31"})");
    ASSERT_TRUE(clockOnly);
    EXPECT_FALSE(clockOnly->hasStart());
    EXPECT_EQ(clockOnly->clockText(), "08:31");
    // With a full start, clockText shows it in local time.
    EXPECT_EQ(spaced->clockText(), full->start.toLocalTime().toString("HH:mm:ss"));

    // A wrong type for any known key rejects the whole record, as do a fractional or out-of-range
    // rms_peak, non-objects and non-JSON.
    for (const char* bad : {R"({"rms_peak":880.5})", R"({"duration_s":"2"})", R"({"camera":3})",
                            R"({"text":["a"]})", R"({"start":1})", R"([1,2])", "这不是 json", R"("text")",
                            R"({"rms_peak":1e300})"}) {
        EXPECT_FALSE(readTranscriptRecord(QByteArray(bad))) << bad;
    }
}

// Another program writes the file: a record's texts are cut where they are read, the text
// to a page, the camera and the start to a name's length, never inside a surrogate pair.
TEST(TranscriptRecord, LongTextsAreCutWhereRead)
{
    // Over three million characters, far past kMaxProseTextChars.
    const QString speech = QStringLiteral("有人在门口说话，") + QString(3'000'000, u'话');
    const QString camera = QString(5000, u'厅');
    const QString start = QStringLiteral("2024-06-01T08:31:00+08:00") + QString(5000, u' ');
    QString emoji = QStringLiteral("x");  // then a surrogate pair each: the cut falls inside one
    for (qsizetype i = 0; i < kMaxProseTextChars; ++i)
        emoji += QStringLiteral("😀");
    for (const auto& [text, expected] : {std::pair{speech, speech.left(kMaxProseTextChars)},
                                         std::pair{emoji, emoji.left(kMaxProseTextChars - 1)}}) {
        const QJsonObject object{{"camera", camera}, {"start", start}, {"text", text}};
        const auto line = readTranscriptRecord(QJsonDocument(object).toJson(QJsonDocument::Compact));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text, expected);
        // Camera and start are capped at kMaxRecordTextChars, and the id is built from the capped
        // values.
        EXPECT_EQ(line->camera, camera.left(kMaxRecordTextChars));
        EXPECT_EQ(line->startRaw, start.left(kMaxRecordTextChars));
        EXPECT_EQ(line->id, line->camera + u'|' + line->startRaw);
    }
}

TEST(TranscriptFileText, SkipsBlankAndBadLinesAndSortsStably)
{
    // Whitespace-only lines and the non-JSON line are skipped, and whitespace around a record is
    // tolerated.
    const QByteArray text = record("玄关", "2024-06-01T08:40:00+08:00") + "\n\n   \t \n" +
                            record("客厅", "2024-06-01T08:31:00+08:00", "first") + "\n这不是 json\n" +
                            record("客厅", "2024-06-01T08:31:00+08:00", "second") + "\n  " +
                            record("客厅", "08:31") + "  \n";
    const auto lines = readTranscriptText(QString::fromUtf8(text));
    ASSERT_EQ(lines.size(), 4);
    // The record without a start sorts first; the equal starts keep file order, and 08:40 comes
    // last.
    EXPECT_FALSE(lines.at(0).hasStart());
    EXPECT_EQ(lines.at(1).text, "first");
    EXPECT_EQ(lines.at(2).text, "second");
    EXPECT_EQ(lines.at(3).camera, QStringLiteral("玄关"));
}

class TranscriptStoreTest : public ::testing::Test {
protected:
    void writeDay(const QString& key, const QByteArray& bytes)
    {
        // Day files are named <day key>.jsonl in the root.
        QFile file(m_root.filePath(key + ".jsonl"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    void loadAndWait(TranscriptStore& store, const QDateTime& day)
    {
        store.load(day);
        // loading() is true at once, before the background read ends.
        EXPECT_TRUE(store.loading());
        ASSERT_TRUE(vtltest::waitUntil([&] { return !store.loading(); }));
    }

    QTemporaryDir m_root;
};

TEST_F(TranscriptStoreTest, DayKeyIsTheShanghaiDay)
{
    // 16:30 UTC is already 00:30 of the next day in Shanghai, whatever the system's zone.
    EXPECT_EQ(TranscriptStore::dayKey(utc(2024, 6, 1, 16, 30, 0)), "2024-06-02");
    // 15:59:59 UTC is 23:59:59 in Shanghai, still 1 June.
    EXPECT_EQ(TranscriptStore::dayKey(utc(2024, 6, 1, 15, 59, 59)), "2024-06-01");
    writeDay("2024-06-02", record("客厅", "2024-06-02T00:30:00+08:00") + "\n");
    TranscriptStore store(m_root.path());
    loadAndWait(store, utc(2024, 6, 1, 16, 30, 0));
    EXPECT_TRUE(store.dayFileExists());
    EXPECT_EQ(store.lines().size(), 1);
}

TEST_F(TranscriptStoreTest, NearHasAnySpeechAndCameraList)
{
    const QDateTime moment = utc(2024, 6, 1, 0, 31, 0);
    // ISO text at +08:00 for moment plus offset seconds.
    const auto at = [&](int offset) {
        return moment.addSecs(offset).toTimeZone(QTimeZone(8 * 3600)).toString(Qt::ISODate).toUtf8();
    };
    // Records at -120, -121, 0 (longer camera name), 300 and 301, plus one for another camera, a
    // clock-only one and one with an empty camera inside the window.
    writeDay("2024-06-01", record("客厅", at(-120)) + "\n" + record("客厅", at(-121)) + "\n" +
                               record("客厅摄像头", at(0)) + "\n" + record("客厅", at(300)) + "\n" +
                               record("客厅", at(301)) + "\n" + record("玄关", at(10)) + "\n" +
                               record("客厅", "08:31") + "\n" + record("", at(5)) + "\n");
    TranscriptStore store(m_root.path());
    loadAndWait(store, moment);
    // Looks 120 seconds back and 300 on: -120, the record at 0 and 300 are in, while -121, 301,
    // the clock-only record and the empty camera are out.
    const auto near = store.near(QStringLiteral("客厅"), moment, 120, 300);
    ASSERT_EQ(near.size(), 3);  // both ends included, one second outside left out
    EXPECT_EQ(near.at(0).start, moment.addSecs(-120));
    EXPECT_EQ(near.at(1).camera, QStringLiteral("客厅摄像头"));
    EXPECT_EQ(near.at(2).start, moment.addSecs(300));
    // The two camera names match each other in both directions.
    EXPECT_EQ(store.near(QStringLiteral("客厅摄像头"), moment, 120, 300).size(), 3);
    EXPECT_TRUE(store.near(QString(), moment, 120, 300).isEmpty());
    EXPECT_TRUE(store.hasAnySpeech(QStringLiteral("玄关")));
    EXPECT_FALSE(store.hasAnySpeech(QString()));
    EXPECT_FALSE(store.hasAnySpeech(QStringLiteral("车库")));
    // Distinct camera names joined by the separator; the empty camera shows as a leading empty
    // entry.
    EXPECT_EQ(store.speechCameraListText(), QStringLiteral("、客厅、客厅摄像头、玄关"));

    // A day without a file clears the lines.
    loadAndWait(store, moment.addDays(3));
    EXPECT_FALSE(store.dayFileExists());
    EXPECT_TRUE(store.lines().isEmpty());
    EXPECT_FALSE(store.errorText());
    EXPECT_EQ(store.speechCameraListText(), QStringLiteral("无"));
    EXPECT_EQ(store.loadedDay(), moment.addDays(3));
}

TEST_F(TranscriptStoreTest, CameraListTextInCodePointOrder)
{
    writeDay("2024-06-01", record("玄关", "2024-06-01T08:00:00+08:00") + "\n" +
                               record("客厅", "2024-06-01T08:00:00+08:00") + "\n");
    TranscriptStore store(m_root.path());
    loadAndWait(store, utc(2024, 6, 1, 0, 0, 0));
    // Written in the reverse of the expected order, so the list is sorted rather than in file
    // order.
    EXPECT_EQ(store.speechCameraListText(), QStringLiteral("客厅、玄关"));
}

TEST_F(TranscriptStoreTest, UnreadableFilesGiveAnErrorAndOneWarning)
{
    TranscriptStore store(m_root.path());
    const uitest::LogProbe log(QStringLiteral("语音"));
    // A valid line followed by invalid UTF-8 rejects the whole file, unlike a non-JSON line, which
    // is only skipped.
    writeDay("2024-06-01", record("客厅", "2024-06-01T08:00:00+08:00") + "\n\xff\xfe\n");
    loadAndWait(store, utc(2024, 6, 1, 0, 0, 0));
    EXPECT_TRUE(store.dayFileExists());
    EXPECT_TRUE(store.lines().isEmpty());
    ASSERT_TRUE(store.errorText());
    // Exactly one warning, ending with the error text.
    EXPECT_EQ(log.messages().count(QStringLiteral("读转写失败（2024-06-01）：") + *store.errorText()), 1);

    // Not a regular file: a folder, and a FIFO that would block a plain read.
    ASSERT_TRUE(QDir().mkpath(m_root.filePath("2024-06-02.jsonl")));
    loadAndWait(store, utc(2024, 6, 2, 0, 0, 0));
    EXPECT_TRUE(store.dayFileExists());
    EXPECT_TRUE(store.errorText());
    // If reading the FIFO blocked, loadAndWait would time out.
    ASSERT_EQ(mkfifo(QFile::encodeName(m_root.filePath("2024-06-03.jsonl")).constData(), 0600), 0);
    loadAndWait(store, utc(2024, 6, 3, 0, 0, 0));
    EXPECT_TRUE(store.errorText());
    EXPECT_TRUE(store.lines().isEmpty());

    // A new load clears the error at its start.
    writeDay("2024-06-04", record("客厅", "2024-06-04T08:00:00+08:00") + "\n");
    // The error is cleared during load itself, before the read finishes.
    store.load(utc(2024, 6, 4, 0, 0, 0));
    EXPECT_FALSE(store.errorText());
    ASSERT_TRUE(vtltest::waitUntil([&] { return !store.loading(); }));
    EXPECT_EQ(store.lines().size(), 1);
}

TEST_F(TranscriptStoreTest, OvertakenLoadDoesNotOverwrite)
{
    writeDay("2024-06-01", record("客厅", "2024-06-01T08:00:00+08:00") + "\n");
    writeDay("2024-06-02", record("玄关", "2024-06-02T08:00:00+08:00") + "\n" +
                               record("玄关", "2024-06-02T09:00:00+08:00") + "\n");
    TranscriptStore store(m_root.path());
    int published = 0;
    QObject::connect(&store, &TranscriptStore::changed, [&] { ++published; });
    // Two loads in a row: the second overtakes the first.
    store.load(utc(2024, 6, 1, 0, 0, 0));
    store.load(utc(2024, 6, 2, 0, 0, 0));
    ASSERT_TRUE(vtltest::waitUntil([&] { return !store.loading(); }));
    // The first load's result is in once both reads are over and what they queued has run.
    ASSERT_TRUE(vtltest::waitForPool(*QThreadPool::globalInstance()));
    ASSERT_TRUE(vtltest::runQueuedCalls());
    // changed fired once, and the lines are the second day's two records.
    EXPECT_EQ(published, 1);
    EXPECT_EQ(store.lines().size(), 2);
    EXPECT_EQ(store.loadedDay(), utc(2024, 6, 2, 0, 0, 0));
}

}  // namespace
