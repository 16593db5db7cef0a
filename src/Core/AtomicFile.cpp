/*
 * Replaces a file's contents through a uniquely named hidden temporary in the same folder: write,
 * fix permissions, fsync, close, rename, then fsync the folder. Both public functions go through
 * replace and differ only in whether the mode comes from the old file or is forced to 0600. A
 * failure at any step removes the temporary and leaves the target as it was.
 */
#include "Core/AtomicFile.h"

#include "Core/WriteFully.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The rename is durable only once the folder's entry is on disk too.
void syncFolder(const QByteArray& nativeFolder)
{
    const int fd = ::open(nativeFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// mode: the new file's permissions, or none to keep the old file's.
bool replace(const QString& path, const QByteArray& bytes, std::optional<mode_t> mode, QString* error)
{
    const QFileInfo target(path);
    const QByteArray nativeTarget = QFile::encodeName(target.absoluteFilePath());
    // Placed in the target's folder so the rename stays on one filesystem; the random suffix and
    // O_EXCL keep two writers apart, e.g. /d/.cfg.json.1a2b3c.tmp for /d/cfg.json.
    const QByteArray nativeTemporary =
        QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.')
                          + QString::number(QRandomGenerator::system()->generate64(), 16) + QStringLiteral(".tmp"));
    struct stat old {};
    // Only the permission bits of an existing target are kept; with no target and no mode, 0666
    // narrowed by the umask applies.
    if (!mode && ::stat(nativeTarget.constData(), &old) == 0)
        mode = old.st_mode & 07777;

    const int fd = ::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          mode.value_or(0666));
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    int code = 0;
    writeFully(fd, bytes, &code);
    if (code == 0 && mode && ::fchmod(fd, *mode) != 0)  // open() narrowed it by the umask
        code = errno;
    if (code == 0 && ::fsync(fd) != 0)  // delayed allocation reports a full disk only here
        code = errno;
    // close runs even after an earlier failure, so the descriptor is always released; its own
    // error counts only when nothing failed before.
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && ::rename(nativeTemporary.constData(), nativeTarget.constData()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(nativeTemporary.constData());
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    }
    // A failed folder sync does not fail the call, because the new contents are already in place.
    syncFolder(QFile::encodeName(target.absolutePath()));
    return true;
}

}  // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    return replace(path, bytes, std::nullopt, error);
}

bool writePrivateFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    return replace(path, bytes, mode_t{0600}, error);
}
