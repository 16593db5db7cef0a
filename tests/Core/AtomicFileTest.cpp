/*
 * Checks the two atomic writers on a nearly full disk and around permissions and symbolic links.
 * On the full disk both writers must fail, a failed write must give a reason, the old content must
 * survive and no temporary file may remain. Once space returns, a write succeeds again. A rewrite
 * keeps the file's mode, the private writer sets 0600, and a link at the target path is replaced
 * by a regular file.
 */
#include "Core/AtomicFile.h"

#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

mode_t modeOf(const QString& path)
{
    // The struct is zeroed and filled by lstat, so a link reports its own type rather than its
    // target's, and a failed call yields mode 0, which no check below accepts.
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode;
}

TEST(AtomicFile, FullDiskLeavesTheOldFileAndSaysWhy)
{
    vtltest::SmallDisk disk;
    ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
    const QString path = disk.path() + QStringLiteral("/devices.json");
    const QByteArray old = "[{\"id\":\"old\"}]";
    ASSERT_TRUE(writeFileAtomically(path, old));
    disk.fill();

    // A few bytes, and more than the disk ever had.
    for (const QByteArray& bytes : {QByteArray("[]"), QByteArray(1024 * 1024, 'x')}) {
        QString error;
        EXPECT_FALSE(writeFileAtomically(path, bytes, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(vtltest::readFile(path), old);
        EXPECT_FALSE(writePrivateFileAtomically(path, bytes));
        EXPECT_EQ(vtltest::readFile(path), old);
    }
    // Nothing is left behind to fill the disk further.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{".filler", "devices.json"}));

    // With the filler gone the same path accepts a write again, so the earlier failures came from
    // lack of space alone.
    disk.release();
    EXPECT_TRUE(writeFileAtomically(path, "[]"));
    EXPECT_EQ(vtltest::readFile(path), QByteArray("[]"));
}

TEST(AtomicFile, PermissionsAndLinks)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/settings.json");
    ASSERT_TRUE(writeFileAtomically(path, "1"));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(writeFileAtomically(path, "2"));
    EXPECT_EQ(modeOf(path) & 0777, 0640u) << "a rewrite keeps the file's permissions";
    ASSERT_TRUE(writePrivateFileAtomically(path, "3"));
    EXPECT_EQ(modeOf(path) & 0777, 0600u);

    // A link in the file's place is replaced; what it pointed to stays as it was.
    const QString victim = dir.path() + QStringLiteral("/victim");
    ASSERT_TRUE(writeFileAtomically(victim, "mine"));
    const QString shot = dir.path() + QStringLiteral("/shot.png");
    ASSERT_TRUE(QFile::link(victim, shot));
    ASSERT_TRUE(writePrivateFileAtomically(shot, "png"));
    EXPECT_TRUE(S_ISREG(modeOf(shot)));
    EXPECT_EQ(vtltest::readFile(shot), QByteArray("png"));
    EXPECT_EQ(vtltest::readFile(victim), QByteArray("mine"));
}

}  // namespace
