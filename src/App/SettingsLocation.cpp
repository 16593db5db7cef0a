#include "App/SettingsLocation.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

namespace SettingsLocation {

void apply()
{
    const QString name = QStringLiteral("Vistrel");
    QCoreApplication::setOrganizationName(name);
    QCoreApplication::setApplicationName(name);
    QSettings legacy(QSettings::UserScope, QStringLiteral("Unknown Organization"), name);
    QSettings current;
    adoptLegacy(legacy, current);
}

bool adoptLegacy(QSettings& legacy, QSettings& current)
{
    const QStringList keys = legacy.allKeys();
    if (keys.isEmpty() || !current.allKeys().isEmpty())
        return false;
    for (const QString& key : keys)
        current.setValue(key, legacy.value(key));
    current.sync();
    if (current.status() != QSettings::NoError)
        return false;
    legacy.clear();
    legacy.sync();
    QFile::remove(legacy.fileName());
    return true;
}

}  // namespace SettingsLocation
