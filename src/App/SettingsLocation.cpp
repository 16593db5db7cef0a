/*
 * Sets the QSettings names, then, when both settings files pass SettingsGuard, moves the old
 * "Unknown Organization" settings into the current file.
 */
#include "App/SettingsLocation.h"

#include "Log/SettingsGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace SettingsLocation {

void apply()
{
    const QString name = QStringLiteral("Vistrel");
    QCoreApplication::setOrganizationName(name);
    QCoreApplication::setApplicationName(name);
    // Before the first QSettings reads either file: a FIFO there would hang start-up.
    const QString category = QStringLiteral("设置");
    // The old file lies in a sibling folder of the current one: from the default path's folder,
    // ../Unknown Organization/Vistrel.conf, cleaned before the check.
    const QString legacyPath = QFileInfo(SettingsGuard::defaultPath()).absolutePath() + QStringLiteral("/../Unknown Organization/")
                               + name + QStringLiteral(".conf");
    if (!SettingsGuard::check(QDir::cleanPath(legacyPath), category) || !SettingsGuard::check(SettingsGuard::defaultPath(), category))
        return;
    QSettings legacy(QSettings::UserScope, QStringLiteral("Unknown Organization"), name);
    QSettings current;
    adoptLegacy(legacy, current);
}

bool adoptLegacy(QSettings& legacy, QSettings& current)
{
    const QStringList keys = legacy.allKeys();
    // Nothing is copied when the old file is empty or the current one already has keys, so an
    // existing setup is never overwritten.
    if (keys.isEmpty() || !current.allKeys().isEmpty())
        return false;
    for (const QString& key : keys)
        current.setValue(key, legacy.value(key));
    current.sync();
    // The old file is cleared and removed only after the copy has reached disk without error.
    if (current.status() != QSettings::NoError)
        return false;
    legacy.clear();
    legacy.sync();
    QFile::remove(legacy.fileName());
    return true;
}

}  // namespace SettingsLocation
