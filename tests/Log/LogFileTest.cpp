/*
 * Tests of LogWriter on a file of its own: what a full disk does to the file and to the history,
 * what happens when the log path holds something other than a regular file, and lines pushed
 * around shutdown. WriterUnderTest hands the writer a fixed path and keeps every batch the writer
 * passes to its history callback, so each test can check both the file and the notes the writer
 * logs about itself. Tests read the file or the history only after flush().
 */
#include "Log/LogFile.h"
#include "Log/LogWriter.h"

#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>
#include <sys/stat.h>

namespace {

// Fresh id and current UTC time each call; always Info in one fixed category.
LogEntry entry(const QString& message)
{
    return LogEntry{makeLogEntryId(), QDateTime::currentDateTimeUtc(), LogLevel::Info, QStringLiteral("测试"), message};
}

// A writer on its own file whose history is kept here.
struct WriterUnderTest {
    // The first lambda gives the file path; the second appends each batch to history under the
    // mutex, ignoring its bool argument.
    explicit WriterUnderTest(const QString& path)
        : writer([path] { return path; }, [this](QList<LogEntry> batch, bool) {
              std::lock_guard lock(mutex);
              history.append(batch);
          })
    {
    }
    // Flushes so every pushed entry has been handed over, then formats the category's entries as
    // "[raw level] message", for example "[warn] ...".
    QStringList historyOf(const QString& category)
    {
        writer.flush();
        std::lock_guard lock(mutex);
        QStringList lines;
        for (const LogEntry& e : std::as_const(history)) {
            if (e.category == category)
                lines << QStringLiteral("[%1] %2").arg(logLevelRawValue(e.level), e.message);
        }
        return lines;
    }

    std::mutex mutex;
    QList<LogEntry> history;
    // Declared last, so it is destroyed first, before the history and mutex its callback uses.
    LogWriter writer;
};

// Decodes only to detect invalid UTF-8; a file that ends without a newline, as a cut line would,
// also fails, while an empty one passes.
bool isWholeUtf8Lines(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError() && (bytes.isEmpty() || bytes.endsWith('\n'));
}

TEST(LogFile, FullDiskKeepsWholeLinesSaysSoOnceAndResumes)
{
    vtltest::SmallDisk disk;
    ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
    const QString path = disk.path() + QStringLiteral("/logs/vtl.log");
    WriterUnderTest log(path);
    log.writer.push(entry(QStringLiteral("开始")));
    log.writer.flush();
    // Baseline: the file after one successful line, which must remain unchanged while the disk is
    // full.
    const QByteArray before = vtltest::readFile(path);
    ASSERT_TRUE(before.endsWith("开始\n")) << before.constData();

    disk.fill();
    // Every line is longer than the rest of the file's last 4 KiB page, which a full tmpfs
    // still takes: however the writer batches them, the kernel takes part of a batch and
    // the cut falls inside a line (and inside its multi-byte characters).
    const QString tail = QString(1400, u'断');
    for (int i = 0; i < 300; ++i)
        log.writer.push(entry(QStringLiteral("磁盘已满时的第 %1 行：摄像头画面中").arg(i) + tail));
    log.writer.flush();
    for (int i = 0; i < 300; ++i)
        log.writer.push(entry(QStringLiteral("仍然满：第 %1 行，同样写不下").arg(i) + tail));
    log.writer.flush();
    // None of the 600 lines, nor any part of one, stays in the file while the disk is full.
    EXPECT_EQ(vtltest::readFile(path), before);
    // 600 failed lines produce exactly one note in the history, not one per line or batch.
    const QStringList paused = log.historyOf(QStringLiteral("日志"));
    ASSERT_EQ(paused.size(), 1) << paused.join(u'\n').toStdString();
    EXPECT_TRUE(paused[0].startsWith(QStringLiteral("[warn] 日志文件写入失败（"))) << paused[0].toStdString();
    EXPECT_TRUE(paused[0].endsWith(QStringLiteral("）：暂停写入，空间恢复后继续"))) << paused[0].toStdString();

    disk.release();
    // After space is freed, the next push resumes writing.
    log.writer.push(entry(QStringLiteral("空间已恢复")));
    log.writer.flush();
    const QByteArray after = vtltest::readFile(path);
    EXPECT_TRUE(isWholeUtf8Lines(after));
    EXPECT_TRUE(after.startsWith(before));
    EXPECT_TRUE(after.endsWith("[INFO] [测试] 空间已恢复\n")) << after.constData();
    // The resume note is written to the file and counts every line lost while paused: 300 + 300 =
    // 600.
    EXPECT_TRUE(after.contains("[INFO] [日志] 日志文件恢复写入，暂停期间 600 行未写入\n")) << after.constData();
    // Two notes in all: the pause and the resume.
    EXPECT_EQ(log.historyOf(QStringLiteral("日志")).size(), 2);
}

// plant creates something at the log path, possibly pointing at victim; reason is the text
// expected in the note, and asideBytes is checked only when set.
struct PlantedCase {
    const char* label;
    std::function<void(const QString& logPath, const QString& victim)> plant;
    const char* reason = "是符号链接或不是普通文件";
    const char* asideBytes = nullptr;  // what the file set aside holds, when it was a file
};

// Lets gtest print a case by its label.
void PrintTo(const PlantedCase& c, std::ostream* os)
{
    *os << c.label;
}

class PlantedLogPath : public testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedLogPath, IsMovedAsideNeverFollowed)
{
    QTemporaryDir dir;
    // The log lives in a logs subfolder, created before planting so each case can put its object
    // there.
    const QString logPath = dir.path() + QStringLiteral("/logs/vtl.log");
    const QString victim = dir.path() + QStringLiteral("/victim.txt");
    QDir().mkpath(dir.path() + QStringLiteral("/logs"));
    GetParam().plant(logPath, victim);
    const QByteArray victimBefore = vtltest::readFile(victim);
    // Whether the victim existed is recorded, so the test can check the writer neither created nor
    // removed it.
    const bool victimExisted = QFile::exists(victim);

    WriterUnderTest log(logPath);
    log.writer.push(entry(QStringLiteral("第一行")));
    log.writer.push(entry(QStringLiteral("第二行")));
    log.writer.flush();

    EXPECT_EQ(QFile::exists(victim), victimExisted);
    EXPECT_EQ(vtltest::readFile(victim), victimBefore);
    struct stat info {};
    // lstat does not follow links, so this checks that the path itself is now a regular file with
    // mode 0600.
    ASSERT_EQ(::lstat(QFile::encodeName(logPath).constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // AllEntries with System also lists links and fifos, so whatever was moved aside is counted.
    const QStringList aside = QDir(dir.path() + QStringLiteral("/logs")).entryList({QStringLiteral("vtl.log.aside-*")},
                                                                                   QDir::AllEntries | QDir::System);
    ASSERT_EQ(aside.size(), 1);
    if (GetParam().asideBytes) {
        EXPECT_EQ(vtltest::readFile(dir.path() + QStringLiteral("/logs/") + aside[0]), GetParam().asideBytes);
    }
    const QStringList notes = log.historyOf(QStringLiteral("日志"));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0], QStringLiteral("[warn] 日志文件 vtl.log %1，已改名为 %2，另建新的日志文件")
                            .arg(QString::fromUtf8(GetParam().reason), aside[0]));
    const QByteArray written = vtltest::readFile(logPath);
    // mid(7) drops the seven-character "[warn] " prefix, leaving the message text that the file
    // line must contain.
    EXPECT_TRUE(written.contains(notes[0].mid(7).toUtf8())) << written.constData();
    EXPECT_TRUE(written.contains("[INFO] [测试] 第一行\n")) << written.constData();
    EXPECT_TRUE(written.endsWith("[INFO] [测试] 第二行\n")) << written.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedLogPath,
    testing::Values(
        PlantedCase{"link_to_a_file",
                    [](const QString& logPath, const QString& victim) {
                        QFile file(victim);
                        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                        file.write("the user's own notes\n");
                        file.close();
                        // The log path becomes a link to a file with content, which must not
                        // change.
                        ASSERT_TRUE(QFile::link(victim, logPath));
                    }},
        PlantedCase{"dangling_link",
                    [](const QString& logPath, const QString& victim) { ASSERT_TRUE(QFile::link(victim, logPath)); }},
        PlantedCase{"folder", [](const QString& logPath, const QString&) { ASSERT_TRUE(QDir().mkpath(logPath)); }},
        PlantedCase{"fifo",
                    [](const QString& logPath, const QString&) {
                        // A fifo at the log path; opening it blocking for writing would wait for a
                        // reader.
                        ASSERT_EQ(::mkfifo(QFile::encodeName(logPath).constData(), 0600), 0);
                    }},
        PlantedCase{"mode_000",
                    [](const QString& logPath, const QString&) {
                        // A regular file the writer cannot open: it carries its own reason, and
                        // the file set aside must keep its earlier lines.
                        vtltest::writeFile(logPath, "earlier lines\n");
                        ASSERT_EQ(::chmod(QFile::encodeName(logPath).constData(), 0), 0);
                    },
                    "没有写入权限", "earlier lines\n"}),
    [](const testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.label); });

}  // namespace

namespace {

// At the end of the application the writer thread ends; lines logged from other
// threads while it ends, and after, still reach the file whole and in each thread's
// order, and none is handed to the history any more.
TEST(LogWriter, LinesAroundShutdownAllReachTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vtl.log"));
    WriterUnderTest subject(path);
    subject.writer.push(entry(QStringLiteral("before")));
    subject.writer.flush();

    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&subject, t] {
            for (int i = 0; i < kLines; ++i)
                subject.writer.push(entry(QStringLiteral("t%1-%2").arg(t).arg(i)));
        });
    }
    // Shutdown runs while the four threads are still pushing.
    subject.writer.shutdown();
    for (std::thread& thread : threads)
        thread.join();
    // Pushed after shutdown: it must still reach the file.
    subject.writer.push(entry(QStringLiteral("after")));
    subject.writer.flush();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(isWholeUtf8Lines(bytes));
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
    // One line before, 4 × 300 from the threads, and one after: 1,202 lines.
    ASSERT_EQ(lines.size(), 1 + kThreads * kLines + 1);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("before")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("after")));
    for (int t = 0; t < kThreads; ++t) {
        int next = 0;
        const QString prefix = QStringLiteral("t%1-").arg(t);
        for (const QString& line : lines) {
            // Messages such as "t2-17" have no spaces, so the text after the last space is the
            // whole message.
            const qsizetype at = line.lastIndexOf(u' ');
            const QString message = line.mid(at + 1);
            if (message.startsWith(prefix)) {
                EXPECT_EQ(message, prefix + QString::number(next));
                ++next;
            }
        }
        EXPECT_EQ(next, kLines);
    }
    // Nothing pushed after shutdown is handed to the history, so "after" must be absent there.
    std::lock_guard lock(subject.mutex);
    for (const LogEntry& e : std::as_const(subject.history))
        EXPECT_NE(e.message, QStringLiteral("after"));
}

}  // namespace
