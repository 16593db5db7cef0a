/*
 * Checks that settings stored in the old location are taken over. adoptLegacy copies every key
 * from the old file into an empty current file and deletes the old file, but does nothing when the
 * current file already holds settings. The second test starts the built program in a stand-alone
 * home folder and watches it move the file by itself.
 */
#include "App/SettingsLocation.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

TEST(SettingsLocation, OldSettingsAreTakenOverOnceAndNeverOverAnExistingFile)
{
    QTemporaryDir dir;
    const QString oldPath = dir.filePath(QStringLiteral("old.conf"));
    const QString newPath = dir.filePath(QStringLiteral("new.conf"));
    {
        QSettings old(oldPath, QSettings::IniFormat);
        old.setValue(QStringLiteral("EventAlertMuted"), true);
        old.setValue(QStringLiteral("gateway.username"), QStringLiteral("operator"));
        old.setValue(QStringLiteral("analysis/regen"), 3);
    }
    {
        QSettings old(oldPath, QSettings::IniFormat);
        QSettings current(newPath, QSettings::IniFormat);
        // true tells the caller that a takeover happened.
        EXPECT_TRUE(SettingsLocation::adoptLegacy(old, current));
    }
    EXPECT_FALSE(QFile::exists(oldPath));  // taken over once: nothing is read from there again
    QSettings current(newPath, QSettings::IniFormat);
    EXPECT_EQ(current.value(QStringLiteral("EventAlertMuted")).toBool(), true);
    EXPECT_EQ(current.value(QStringLiteral("gateway.username")).toString(), QStringLiteral("operator"));
    EXPECT_EQ(current.value(QStringLiteral("analysis/regen")).toInt(), 3);

    // A file already in the new place wins; the old one is left as it is.
    {
        QSettings old(oldPath, QSettings::IniFormat);
        old.setValue(QStringLiteral("EventAlertMuted"), false);
    }
    QSettings old(oldPath, QSettings::IniFormat);
    // current already holds keys, so the old file's changed value is not copied and the old file
    // is kept.
    EXPECT_FALSE(SettingsLocation::adoptLegacy(old, current));
    EXPECT_EQ(current.value(QStringLiteral("EventAlertMuted")).toBool(), true);
    EXPECT_TRUE(QFile::exists(oldPath));
}

// The program keeps its settings in ~/.config/Vistrel/Vistrel.conf and takes over a file
// an earlier build left under "Unknown Organization".
TEST(SettingsLocation, ProgramUsesItsOwnFolderAndTakesOverTheOldFile)
{
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    const QString oldPath = config + QStringLiteral("/Unknown Organization/Vistrel.conf");
    const QString newPath = config + QStringLiteral("/Vistrel/Vistrel.conf");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(oldPath).absolutePath()));
    {
        QSettings old(oldPath, QSettings::IniFormat);
        old.setValue(QStringLiteral("EventAlertSound"), QStringLiteral("Glass"));
    }
    // HOME and the XDG folders point into the temporary folder so the program never touches the
    // real settings, and the offscreen platform lets it start without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(VTL_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    // Polls until the new file exists and the old one is gone.
    const bool movedOver = vtltest::waitUntil([&] { return QFile::exists(newPath) && !QFile::exists(oldPath); }, 60s);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000));
    ASSERT_TRUE(movedOver);
    QSettings current(newPath, QSettings::IniFormat);
    EXPECT_EQ(current.value(QStringLiteral("EventAlertSound")).toString(), QStringLiteral("Glass"));
}
