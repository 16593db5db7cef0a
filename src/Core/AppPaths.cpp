/*
 * Resolves the folders Vistrel writes to and creates them on each call. A test override, read and
 * written under a mutex, can replace the standard location.
 */
#include "Core/AppPaths.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace {
QMutex overrideLock;
QString& overrideDir()
{
    static QString dir;
    return dir;
}
}  // namespace

namespace AppPaths {

QString dataDir()
{
    QString dir;
    {
        QMutexLocker locker(&overrideLock);
        dir = overrideDir();
    }
    // An empty override, including the initial one, selects the standard generic data location.
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vistrel");
    QDir().mkpath(dir);
    return dir;
}

QString logsDir()
{
    const QString dir = dataDir() + QStringLiteral("/logs");
    QDir().mkpath(dir);
    return dir;
}

QString filePath(const QString& name)
{
    return dataDir() + QLatin1Char('/') + name;
}

void setDataDirForTesting(const QString& dir)
{
    QMutexLocker locker(&overrideLock);
    overrideDir() = dir;
}

}  // namespace AppPaths
