#include "UI/Common/PrivateFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

std::optional<QString> writeNew(const QByteArray& nativePath, const QByteArray& bytes)
{
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return systemError(errno);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(nativePath.constData());
            return systemError(code);
        }
        written += n;
    }
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(nativePath.constData());
        return systemError(code);
    }
    return std::nullopt;
}

}  // namespace

namespace PrivateFile {

std::optional<QString> createExclusive(const QString& path, const QByteArray& bytes)
{
    return writeNew(QFile::encodeName(path), bytes);
}

std::optional<QString> replaceAtomically(const QString& path, const QByteArray& bytes)
{
    const QFileInfo target(path);
    const QString temporary = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.')
                              + QString::number(QRandomGenerator::system()->generate64(), 16) + QStringLiteral(".tmp");
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    if (std::optional<QString> failure = writeNew(nativeTemporary, bytes))
        return failure;
    if (::rename(nativeTemporary.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        const int code = errno;
        ::unlink(nativeTemporary.constData());
        return systemError(code);
    }
    return std::nullopt;
}

}  // namespace PrivateFile
