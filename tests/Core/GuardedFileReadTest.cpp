/*
 * Checks the guarded reader against planted files of each awkward kind, with links either followed
 * or refused. Each case checks the outcome and that a reason comes with every outcome except Read.
 * It also checks the bytes read and that reading leaves the planted file unchanged. A second test
 * covers missing paths, a directory, a dangling link and the exact size limit.
 */
#include "Core/GuardedFileRead.h"

#include "support/PlantedFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Outcome = GuardedFileRead::Outcome;
using Kind = vtltest::PlantedFile::Kind;

// The program's own data files refuse a link in their place, whatever it points to;
// other readers follow it to a regular file.
TEST(GuardedFileRead, OnlyARegularReadableFileWithinTheLimitIsRead)
{
    // Also given to plantedFiles, so the oversized file is sized against this same limit.
    constexpr qint64 kLimit = 100 * 1024;
    const struct {
        Kind kind;
        FileLinks links;
        Outcome outcome;
    } cases[] = {
        {Kind::Fifo, FileLinks::Follow, Outcome::NotRegular},
        {Kind::LinkToFifo, FileLinks::Follow, Outcome::NotRegular},
        {Kind::LinkToFile, FileLinks::Follow, Outcome::Read},
        {Kind::Junk, FileLinks::Follow, Outcome::Read},
        {Kind::Oversized, FileLinks::Follow, Outcome::TooLarge},
        {Kind::Unreadable, FileLinks::Follow, Outcome::NotReadable},
        {Kind::Fifo, FileLinks::Refuse, Outcome::NotRegular},
        {Kind::LinkToFifo, FileLinks::Refuse, Outcome::Link},
        {Kind::LinkToFile, FileLinks::Refuse, Outcome::Link},
        {Kind::Junk, FileLinks::Refuse, Outcome::Read},
    };
    QList<vtltest::PlantedFile> planted = vtltest::plantedFiles(kLimit);
    planted.append({Kind::LinkToFile, 0, "[1]"});
    for (const auto& c : cases) {
        // The first planted file of the case's kind is used; a kind with none fails the case at
        // once.
        const auto file = std::find_if(planted.cbegin(), planted.cend(), [&](const auto& p) { return p.kind == c.kind; });
        ASSERT_NE(file, planted.cend());
        SCOPED_TRACE(file->name());
        SCOPED_TRACE(c.links == FileLinks::Refuse ? "links refused" : "links followed");
        // A fresh directory for each case, so planted files never meet.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.json"));
        file->plant(path);
        // Spans the read and the check below, the calls a FIFO could stall.
        const vtltest::HangWatchdog watchdog(QString::fromLatin1(file->name()));
        const GuardedFileRead read = readFileGuarded(path, kLimit, c.links);
        EXPECT_EQ(read.outcome, c.outcome) << read.reason.toStdString();
        EXPECT_EQ(read.reason.isEmpty(), c.outcome == Outcome::Read);
        if (c.outcome == Outcome::Read) {
            EXPECT_EQ(read.bytes, vtltest::readFile(path));
        }
        if (c.outcome == Outcome::Link) {
            EXPECT_EQ(read.reason, QStringLiteral("是符号链接"));
        }
        // The check before a reader that opens the path itself (it follows links): the same
        // verdict, size aside.
        if (c.links == FileLinks::Follow) {
            // Called here without a limit, so a file the read calls TooLarge passes the check as
            // Read; every other verdict matches.
            EXPECT_EQ(checkFileGuarded(path).outcome, c.outcome == Outcome::TooLarge ? Outcome::Read : c.outcome);
        }
        EXPECT_TRUE(file->isAt(path)) << "a read changes nothing";
    }
}

TEST(GuardedFileRead, MissingFolderAndLimitEdges)
{
    QTemporaryDir dir;
    // A missing file and a missing parent folder are both reported as missing, not as errors.
    EXPECT_TRUE(readFileGuarded(dir.filePath("none.json"), 10).isMissing());
    EXPECT_TRUE(readFileGuarded(dir.filePath("none/inner.json"), 10).isMissing());
    EXPECT_EQ(readFileGuarded(dir.path(), 10).outcome, Outcome::NotRegular);
    // A link to nothing is no missing file where links are refused: a save would replace it.
    const QString dangling = dir.filePath(QStringLiteral("dangling.json"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone.json")), dangling));
    // Followed, a dangling link has no target and reads as missing; refused, it is a Link like any
    // other.
    EXPECT_TRUE(readFileGuarded(dangling, 10).isMissing());
    EXPECT_EQ(readFileGuarded(dangling, 10, FileLinks::Refuse).outcome, Outcome::Link);

    const QString path = dir.filePath(QStringLiteral("edge.json"));
    vtltest::writeFile(path, QByteArray(10, 'x'));
    // The limit is inclusive: 10 bytes pass a limit of 10 and fail a limit of 9.
    EXPECT_EQ(readFileGuarded(path, 10).bytes, QByteArray(10, 'x'));
    EXPECT_EQ(readFileGuarded(path, 9).outcome, Outcome::TooLarge);
    // An empty file is a successful read with no bytes, not a missing file.
    vtltest::writeFile(path, {});
    const GuardedFileRead empty = readFileGuarded(path, 10);
    EXPECT_TRUE(empty.isRead());
    EXPECT_TRUE(empty.bytes.isEmpty());
}

}  // namespace
