#include "Log/SettingsGuard.h"
#include "Log/SettingsSave.h"

#include "support/LogWatch.h"
#include "support/PlantedFile.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>

namespace {

const QString kCategory = QStringLiteral("事件");

TEST(SettingsGuard, DefaultPathIsTheFileQSettingsUses)
{
    EXPECT_EQ(SettingsGuard::defaultPath(), QSettings().fileName());
}

// Whatever sits at the settings path, nothing hangs, nothing is written through it: it is
// set aside as it was with one line, and the change lands in a fresh regular file.
TEST(SettingsGuard, PlantedSettingsAreSetAsideAndAFreshFileWritten)
{
    QList<vtltest::PlantedFile> planted = vtltest::plantedFiles(SettingsGuard::kMaxSettingsBytes);
    planted.append({vtltest::PlantedFile::Kind::Junk, 1024 * 1024});  // just within the limit
    for (const vtltest::PlantedFile& file : std::as_const(planted)) {
        SCOPED_TRACE(file.name());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Vistrel.conf"));
        file.plant(path);
        logwatch::settle();
        LogCenter::shared().clear();
        {
            const vtltest::HangWatchdog watchdog(QStringLiteral("settings: ") + file.name());
            const std::unique_ptr<QSettings> settings = SettingsGuard::open(path, kCategory);
            ASSERT_TRUE(settings);
            EXPECT_TRUE(settings->allKeys().isEmpty());
            settings->setValue(QStringLiteral("EventAlertMuted"), true);
            EXPECT_TRUE(saveSettings(*settings, kCategory));
        }
        const QStringList aside = vtltest::filesSetAside(path);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(file.isAt(aside.first()));
        EXPECT_EQ(vtltest::readFile(path), "[General]\nEventAlertMuted=true\n");
        logwatch::settle();
        const QStringList lines = logwatch::lines(kCategory);
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[error] 设置文件"))) << lines.first().toStdString();
        EXPECT_TRUE(lines.first().endsWith(
            QStringLiteral("，已另存为 %1，另建新的设置文件").arg(QFileInfo(aside.first()).fileName())))
            << lines.first().toStdString();
    }
}

// A link to another of the user's files: the link is set aside, never written through.
TEST(SettingsGuard, ALinkIsSetAsideAndItsTargetLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vistrel.conf"));
    const QString other = dir.filePath(QStringLiteral("notes.txt"));
    vtltest::writeFile(other, "[General]\nmy=notes\n");
    ASSERT_TRUE(QFile::link(other, path));
    logwatch::settle();
    LogCenter::shared().clear();
    {
        const std::unique_ptr<QSettings> settings = SettingsGuard::open(path, kCategory);
        ASSERT_TRUE(settings);
        settings->setValue(QStringLiteral("EventAlertMuted"), true);
        EXPECT_TRUE(saveSettings(*settings, kCategory));
    }
    EXPECT_EQ(vtltest::readFile(other), "[General]\nmy=notes\n");
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    const QStringList aside = vtltest::filesSetAside(path);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(QFileInfo(aside.first()).symLinkTarget(), other);
    EXPECT_TRUE(logwatch::waitFor(kCategory, QStringLiteral("[error] 设置文件是符号链接，已另存为 %1，另建新的设置文件")
                                                 .arg(QFileInfo(aside.first()).fileName())));
}

// A broken file that cannot be moved (here a mount point, which rename refuses): nothing
// is written to it, no settings object is handed out, and the log says it stays, once
// however often settings are opened; once the file changes it is judged anew.
TEST(SettingsGuard, AFileThatCannotBeMovedIsNeitherReadNorWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vistrel.conf"));
    const QByteArray junk = "[General]\nhand edited line without a value\n";
    vtltest::writeFile(path, junk);
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    const auto unmount = qScopeGuard([&] { ::umount2(native.constData(), MNT_DETACH); });
    logwatch::settle();
    LogCenter::shared().clear();
    for (int open = 0; open < 10; ++open) {
        EXPECT_FALSE(SettingsGuard::open(path, kCategory));
        EXPECT_FALSE(SettingsGuard::check(path, kCategory));
    }
    EXPECT_EQ(vtltest::readFile(path), junk);
    EXPECT_TRUE(vtltest::filesSetAside(path).isEmpty());
    logwatch::settle();
    const QStringList lines = logwatch::lines(kCategory);
    EXPECT_EQ(lines, QStringList{QStringLiteral("[error] 设置文件格式无法读取，且无法移到一旁；本次运行不会覆盖它")})
        << lines.join('\n').toStdString();

    const QByteArray mended = "[General]\nEventAlertMuted=true\n";
    vtltest::writeFile(path, mended);
    const std::unique_ptr<QSettings> settings = SettingsGuard::open(path, kCategory);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->value(QStringLiteral("EventAlertMuted")).toBool());
    logwatch::settle();
    EXPECT_EQ(logwatch::lines(kCategory).size(), 1);
}

// A clean file, and none at all, pass untouched and without a word.
TEST(SettingsGuard, CleanAndMissingFilesPassQuietly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vistrel.conf"));
    logwatch::settle();
    LogCenter::shared().clear();
    EXPECT_TRUE(SettingsGuard::check(path, kCategory));
    EXPECT_FALSE(QFileInfo::exists(path));
    const QByteArray clean = "[General]\nEventAlertMuted=false\ngateway.username=alice\n";
    vtltest::writeFile(path, clean);
    EXPECT_TRUE(SettingsGuard::check(path, kCategory));
    EXPECT_EQ(vtltest::readFile(path), clean);
    EXPECT_TRUE(vtltest::filesSetAside(path).isEmpty());
    logwatch::settle();
    EXPECT_TRUE(logwatch::lines(kCategory).isEmpty());
}

}  // namespace
