#include "Log/SettingsGuard.h"

#include "Core/GuardedFileRead.h"
#include "Log/DataFileAside.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <array>

#include <sys/stat.h>

namespace SettingsGuard {

namespace {

// Parsed from a private copy: QSettings keeps parsed files cached between instances, and
// a file taken from that cache reports no error. A copy that cannot be made (a full
// temporary folder) proves nothing against the file, which then stays.
bool parsesCleanly(const QByteArray& bytes)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("check.ini"));
    QFile file(copy);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        return true;
    file.close();
    QSettings parsed(copy, QSettings::IniFormat);
    parsed.allKeys();
    return parsed.status() == QSettings::NoError;
}

// What tells one version of a file from another, as far as the checks below go.
using Identity = std::array<qint64, 8>;

Identity identityOf(const struct stat& info)
{
    return {qint64(info.st_dev),         qint64(info.st_ino),          qint64(info.st_mode),
            qint64(info.st_size),        qint64(info.st_mtim.tv_sec),  qint64(info.st_mtim.tv_nsec),
            qint64(info.st_ctim.tv_sec), qint64(info.st_ctim.tv_nsec)};
}

// The verdict on the last version of each settings file judged: one that passed costs
// the usual open one lstat and not a read and parse, and one that failed and could not be
// moved aside is neither read nor logged again until it changes. Any thread opens settings.
struct Verdict {
    Identity identity;
    bool usable;
};
QMutex verdictsMutex;
QHash<QString, Verdict> verdicts;

std::optional<bool> earlierVerdict(const QString& path, const Identity& identity)
{
    const QMutexLocker lock(&verdictsMutex);
    const auto found = verdicts.constFind(path);
    if (found == verdicts.cend() || found->identity != identity)
        return std::nullopt;
    return found->usable;
}

void remember(const QString& path, const Identity& identity, bool usable)
{
    const QMutexLocker lock(&verdictsMutex);
    verdicts.insert(path, {identity, usable});
}

// Why the file at path (as info found it) must not reach QSettings, or nothing when it may.
std::optional<QString> problem(const QString& path, const struct stat& info)
{
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("是符号链接");
    const GuardedFileRead file = readFileGuarded(path, kMaxSettingsBytes);
    if (file.isMissing())
        return std::nullopt;
    if (!file.isRead())
        return file.reason;
    if (!parsesCleanly(file.bytes))
        return QStringLiteral("格式无法读取");
    return std::nullopt;
}

}  // namespace

QString defaultPath()
{
    const QString organization = QCoreApplication::organizationName().isEmpty()
                                     ? QStringLiteral("Unknown Organization")
                                     : QCoreApplication::organizationName();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + organization + u'/'
           + QCoreApplication::applicationName() + QStringLiteral(".conf");
}

bool check(const QString& path, const QString& category)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return true;  // missing: QSettings starts a fresh one
    const Identity identity = identityOf(info);
    if (const std::optional<bool> usable = earlierVerdict(path, identity))
        return *usable;
    const std::optional<QString> reason = problem(path, info);
    if (!reason) {
        if (S_ISREG(info.st_mode))
            remember(path, identity, true);
        return true;
    }
    if (setDataFileAside(path, category, QStringLiteral("设置文件"), *reason, QStringLiteral("另建新的设置文件")))
        return true;
    remember(path, identity, false);
    return false;
}

std::unique_ptr<QSettings> open(const QString& path, const QString& category)
{
    if (!check(path.isEmpty() ? defaultPath() : path, category))
        return nullptr;
    if (path.isEmpty())
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

}  // namespace SettingsGuard
