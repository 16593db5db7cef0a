/*
 * Checks that saving settings onto a disk that has run full returns false, leaves the file from
 * the last good save byte for byte as it was, logs one warning naming the path, and that the same
 * values save and read back once the disk has room again.
 */
#include "Log/SettingsSave.h"

#include "support/LogWatch.h"
#include "support/SmallDisk.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Returns an empty array when the file cannot be opened, so the check that the first save produced
// a non-empty file also catches a file that was never written.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A settings file on a disk that runs full: the change is reported, the old file stays
// as it was, and the change lands once there is room again.
TEST(SettingsSave, AFullDiskKeepsTheOldFileAndSaysSo)
{
    vtltest::SmallDisk disk;
    ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
    const QString path = disk.path() + QStringLiteral("/Vistrel.conf");
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("EventAlertMuted"), false);
    ASSERT_TRUE(saveSettings(settings, QStringLiteral("事件")));
    const QByteArray before = contents(path);
    ASSERT_FALSE(before.isEmpty());

    disk.fill();
    settings.setValue(QStringLiteral("EventAlertMuted"), true);
    // A 4096-character value gives the second save far more to write than the first, so it cannot
    // be satisfied from slack left on the full disk.
    settings.setValue(QStringLiteral("gateway.user"), QString(4096, u'x'));
    EXPECT_FALSE(saveSettings(settings, QStringLiteral("事件")));
    // Equal bytes show the failed save neither truncated nor partly overwrote the old file.
    EXPECT_EQ(contents(path), before);
    logwatch::settle();
    EXPECT_TRUE(logwatch::lines(QStringLiteral("事件"))
                    .contains(QStringLiteral("[warn] 设置未能保存（%1）：无法写入文件，原文件保持不变").arg(path)))
        << logwatch::lines(QStringLiteral("事件")).join('\n').toStdString();

    disk.release();
    QSettings later(path, QSettings::IniFormat);
    later.setValue(QStringLiteral("EventAlertMuted"), true);
    later.setValue(QStringLiteral("gateway.user"), QString(4096, u'x'));
    EXPECT_TRUE(saveSettings(later, QStringLiteral("事件")));
    // Reading through a separate QSettings takes the values from the file rather than from the
    // object that set them, and the length of 4096 shows the long value came back whole.
    QSettings reread(path, QSettings::IniFormat);
    EXPECT_TRUE(reread.value(QStringLiteral("EventAlertMuted")).toBool());
    EXPECT_EQ(reread.value(QStringLiteral("gateway.user")).toString().size(), 4096);
}

}  // namespace
