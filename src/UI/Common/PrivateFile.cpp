/*
 * Writes owner-only files. createExclusive opens with O_CREAT, O_EXCL and O_NOFOLLOW, so an
 * existing file or link at the path makes it fail; replaceAtomically hands off to the shared
 * atomic writer. Both report failures as text.
 */
#include "UI/Common/PrivateFile.h"

#include "Core/AtomicFile.h"
#include "Core/WriteFully.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

}  // namespace

namespace PrivateFile {

std::optional<QString> createExclusive(const QString& path, const QByteArray& bytes)
{
    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return systemError(errno);
    int code = 0;
    writeFully(fd, bytes, &code);
    // A close error is taken only when the write succeeded, so the first failure's code is the one
    // reported.
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code != 0) {
        ::unlink(nativePath.constData());
        return systemError(code);
    }
    return std::nullopt;
}

std::optional<QString> replaceAtomically(const QString& path, const QByteArray& bytes)
{
    QString error;
    if (!writePrivateFileAtomically(path, bytes, &error))
        return error;
    return std::nullopt;
}

}  // namespace PrivateFile
