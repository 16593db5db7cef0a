#include "Core/GuardedFileRead.h"

#include "support/PlantedFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Outcome = GuardedFileRead::Outcome;
using Kind = vtltest::PlantedFile::Kind;

TEST(GuardedFileRead, OnlyARegularReadableFileWithinTheLimitIsRead)
{
    constexpr qint64 kLimit = 100 * 1024;
    const struct {
        Kind kind;
        Outcome outcome;
    } cases[] = {
        {Kind::Fifo, Outcome::NotRegular},          {Kind::LinkToFifo, Outcome::NotRegular},
        {Kind::Junk, Outcome::Read},                {Kind::Oversized, Outcome::TooLarge},
        {Kind::Unreadable, Outcome::NotReadable},
    };
    const QList<vtltest::PlantedFile> planted = vtltest::plantedFiles(kLimit);
    for (const auto& c : cases) {
        const auto file = std::find_if(planted.cbegin(), planted.cend(), [&](const auto& p) { return p.kind == c.kind; });
        ASSERT_NE(file, planted.cend());
        SCOPED_TRACE(file->name());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.json"));
        file->plant(path);
        const vtltest::HangWatchdog watchdog(QString::fromLatin1(file->name()));
        const GuardedFileRead read = readFileGuarded(path, kLimit);
        EXPECT_EQ(read.outcome, c.outcome) << read.reason.toStdString();
        EXPECT_EQ(read.reason.isEmpty(), c.outcome == Outcome::Read);
        if (c.outcome == Outcome::Read) {
            EXPECT_EQ(read.bytes, vtltest::readFile(path));
        }
        // The check before a reader that opens the path itself: the same verdict, size aside.
        EXPECT_EQ(checkFileGuarded(path).outcome, c.outcome == Outcome::TooLarge ? Outcome::Read : c.outcome);
        EXPECT_TRUE(file->isAt(path)) << "a read changes nothing";
    }
}

TEST(GuardedFileRead, MissingFolderAndLimitEdges)
{
    QTemporaryDir dir;
    EXPECT_TRUE(readFileGuarded(dir.filePath("none.json"), 10).isMissing());
    EXPECT_TRUE(readFileGuarded(dir.filePath("none/inner.json"), 10).isMissing());
    EXPECT_EQ(readFileGuarded(dir.path(), 10).outcome, Outcome::NotRegular);

    const QString path = dir.filePath(QStringLiteral("edge.json"));
    vtltest::writeFile(path, QByteArray(10, 'x'));
    EXPECT_EQ(readFileGuarded(path, 10).bytes, QByteArray(10, 'x'));
    EXPECT_EQ(readFileGuarded(path, 9).outcome, Outcome::TooLarge);
    vtltest::writeFile(path, {});
    const GuardedFileRead empty = readFileGuarded(path, 10);
    EXPECT_TRUE(empty.isRead());
    EXPECT_TRUE(empty.bytes.isEmpty());
}

}  // namespace
