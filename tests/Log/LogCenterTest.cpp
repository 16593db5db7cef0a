/*
 * Tests of the shared LogCenter: line formatting and escaping, level names, the log file,
 * concurrent logging and the in-memory history, clearing, and filtering. All tests use the one
 * singleton and its single file, so most measure lines relative to a count taken before they log;
 * FirstLineCreatesFolderAndFile instead expects the file to hold exactly one line. The history is
 * filled asynchronously, so tests wait for their own last message before checking entries().
 */
#include "Log/LogCenter.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Flushes first so pending lines are on disk; returns an empty list if the file cannot be opened,
// and drops the empty piece that the final newline leaves after split.
QStringList fileLines()
{
    LogCenter::shared().flush();
    QFile file(LogCenter::shared().logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Waits until the GUI-thread history has caught up with everything logged so far.
void settleHistory()
{
    // Flushes, then logs a unique marker; since entries arrive in order, once the marker is the
    // last entry everything logged earlier is in the history.
    LogCenter::shared().flush();
    const QString marker = QUuid::createUuid().toString();
    LogCenter::shared().debug(QStringLiteral("test"), marker);
    ASSERT_TRUE(vtltest::waitUntil([&] {
        const auto& entries = LogCenter::shared().entries();
        return !entries.isEmpty() && entries.last().message == marker;
    }));
}

TEST(LogCenter, LineFormatAndEscaping)
{
    LogEntry entry{QUuid::createUuid(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 67)), LogLevel::Warn,
                   QStringLiteral("设备"), QStringLiteral("a\nb\rc\td\x01" "e")};
    // Format is "hh:mm:ss.zzz [LEVEL] [category] message": 67 ms prints as 067, and newline,
    // carriage return, tab and the 0x01 control character are written as two- or four-character
    // escapes, keeping each entry on one line.
    EXPECT_EQ(formatLogLine(entry), QStringLiteral("03:04:05.067 [WARN] [设备] a\\nb\\rc\\td\\x01e"));
    entry.level = LogLevel::Debug;
    entry.message = QStringLiteral("plain");
    EXPECT_EQ(formatLogLine(entry), QStringLiteral("03:04:05.067 [DEBUG] [设备] plain"));
}

TEST(LogCenter, LevelsRoundTripByRawValue)
{
    for (LogLevel level : kAllLogLevels)
        EXPECT_EQ(logLevelFromRawValue(logLevelRawValue(level)), level);
    // Raw values are matched exactly: the upper-case label used in file lines, and a longer
    // spelling, are both rejected.
    EXPECT_FALSE(logLevelFromRawValue(QStringLiteral("INFO")).has_value());
    EXPECT_FALSE(logLevelFromRawValue(QStringLiteral("warning")).has_value());
}

// Expects exactly one line, so it relies on nothing having been written to the file before it in
// this process.
TEST(LogCenter, FirstLineCreatesFolderAndFile)
{
    LogCenter::shared().info(QStringLiteral("启动"), QStringLiteral("first line"));
    const QStringList lines = fileLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[INFO\\] \\[启动\\] first line$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    // Only the tail of the path is checked; either form is accepted.
    EXPECT_TRUE(LogCenter::shared().logFilePath().endsWith(QStringLiteral("/Vistrel/logs/vtl.log"))
                || LogCenter::shared().logFilePath().endsWith(QStringLiteral("/logs/vtl.log")));
}

TEST(LogCenter, ManyThreadsKeepEveryLineOnceAndInOrder)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 1250;  // 10,000 in all
    // Lines already in the file are skipped with mid(before).
    const int before = fileLines().size();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i)
                LogCenter::shared().info(QStringLiteral("t%1").arg(t), QStringLiteral("line %1\n").arg(i));
        });
    }
    for (auto& thread : threads)
        thread.join();

    const QStringList lines = fileLines().mid(before);
    ASSERT_EQ(lines.size(), kThreads * kPerThread);
    // Next expected line number per thread: lines of different threads may interleave, but each
    // thread's must be complete and rise by one.
    std::vector<int> next(kThreads, 0);
    const QRegularExpression pattern(QStringLiteral("\\[INFO\\] \\[t(\\d)\\] line (\\d+)\\\\n$"));
    for (const QString& line : lines) {
        const auto match = pattern.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const int thread = match.captured(1).toInt();
        EXPECT_EQ(match.captured(2).toInt(), next[thread]) << "thread " << thread << " out of order";
        ++next[thread];
    }

    // The history lags the file, so wait before comparing them.
    settleHistory();
    const auto& entries = LogCenter::shared().entries();
    // 10,000 lines fill the history to its cap of kHistoryLimit entries.
    ASSERT_EQ(entries.size(), LogCenter::kHistoryLimit);
    // The history holds the newest entries, in the file's order.
    const QStringList tail = fileLines().mid(fileLines().size() - LogCenter::kHistoryLimit);
    for (int i = 0; i < LogCenter::kHistoryLimit; ++i)
        ASSERT_EQ(formatLogLine(entries[i]), tail[i]);
}

TEST(LogCenter, ClearEmptiesHistoryButNotFile)
{
    LogCenter::shared().info(QStringLiteral("x"), QStringLiteral("before clear"));
    const int linesBefore = fileLines().size();
    // Clears the in-memory history only; the file keeps every line.
    LogCenter::shared().clear();
    LogCenter::shared().warn(QStringLiteral("x"), QStringLiteral("after clear"));
    ASSERT_TRUE(vtltest::waitUntil([] {
        const auto& e = LogCenter::shared().entries();
        return !e.isEmpty() && e.last().message == QStringLiteral("after clear");
    }));
    // Only the line logged after clear() remains in the history.
    ASSERT_EQ(LogCenter::shared().entries().size(), 1);
    EXPECT_EQ(fileLines().size(), linesBefore + 1);
}

TEST(LogCenter, FiltersByLevelAndText)
{
    auto make = [](LogLevel level, const char* category, const char* message) {
        return LogEntry{QUuid::createUuid(), QDateTime::currentDateTime(), level, QString::fromUtf8(category),
                        QString::fromUtf8(message)};
    };
    const QList<LogEntry> entries{make(LogLevel::Warn, "RTSP", "Timeout"), make(LogLevel::Error, "设备", "FAILED"),
                                  make(LogLevel::Info, "探测", "ok"), make(LogLevel::Warn, "事件", "pull")};
    // The level filter is exact: Warn keeps the two Warn entries and drops the Error one.
    EXPECT_EQ(filterLogEntries(entries, LogLevel::Warn, {}).size(), 2);
    // Text that is only whitespace does not filter at all.
    EXPECT_EQ(filterLogEntries(entries, std::nullopt, QStringLiteral("  \n")).size(), 4);
    EXPECT_EQ(filterLogEntries(entries, std::nullopt, QStringLiteral("rtsp")).size(), 1);  // category, any case
    // The text is trimmed and compared without case, so " failed " finds "FAILED".
    EXPECT_EQ(filterLogEntries(entries, std::nullopt, QStringLiteral(" failed ")).size(), 1);
    // Level and text must both hold: the only "FAILED" entry is an Error.
    EXPECT_EQ(filterLogEntries(entries, LogLevel::Warn, QStringLiteral("FAILED")).size(), 0);
    // "p" matches the category RTSP and the message "pull", and the result keeps the input order.
    const auto kept = filterLogEntries(entries, std::nullopt, QStringLiteral("p"));
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].category, QStringLiteral("RTSP"));
    EXPECT_EQ(kept[1].category, QStringLiteral("事件"));
}

}  // namespace
