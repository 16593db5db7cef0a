#include "Core/GuardedFileRead.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

GuardedFileRead failed(GuardedFileRead::Outcome outcome, QString reason)
{
    GuardedFileRead result;
    result.outcome = outcome;
    result.reason = std::move(reason);
    return result;
}

QString tooLarge(qint64 size, qint64 maxBytes)
{
    return QStringLiteral("文件过大（%1 字节，上限 %2 字节）").arg(size).arg(maxBytes);
}

}  // namespace

GuardedFileRead readFileGuarded(const QString& path, qint64 maxBytes, FileLinks links)
{
    using Outcome = GuardedFileRead::Outcome;
    const QByteArray name = QFile::encodeName(path);
    const int noFollow = links == FileLinks::Refuse ? O_NOFOLLOW : 0;
    const FdCloser file{::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | noFollow)};
    if (file.fd < 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR)
            return {};
        // ELOOP also means a loop among the folders above it; only a link in the last
        // place is this file being a link.
        struct stat info {};
        if (code == ELOOP && noFollow && ::lstat(name.constData(), &info) == 0 && S_ISLNK(info.st_mode))
            return failed(Outcome::Link, QStringLiteral("是符号链接"));
        return failed(code == EACCES ? Outcome::NotReadable : Outcome::Failed,
                      QStringLiteral("无法打开（%1）").arg(systemError(code)));
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        return failed(Outcome::Failed, QStringLiteral("无法读取（%1）").arg(systemError(errno)));
    if (!S_ISREG(info.st_mode))
        return failed(Outcome::NotRegular, QStringLiteral("不是普通文件"));
    // The program runs as the file's owner; a file its owner may not read is unreadable
    // to it, even where a privileged user could open it.
    if ((info.st_mode & S_IRUSR) == 0)
        return failed(Outcome::NotReadable, QStringLiteral("没有读取权限"));
    if (info.st_size > maxBytes)
        return failed(Outcome::TooLarge, tooLarge(info.st_size, maxBytes));

    GuardedFileRead result;
    result.bytes.resize(qsizetype(info.st_size));
    qsizetype filled = 0;
    for (;;) {
        if (filled == result.bytes.size()) {
            // Grown since the check: read on, up to the cap.
            if (result.bytes.size() > maxBytes)
                return failed(Outcome::TooLarge, tooLarge(result.bytes.size(), maxBytes));
            result.bytes.resize(result.bytes.size() + 64 * 1024);
        }
        const ssize_t got = ::read(file.fd, result.bytes.data() + filled, size_t(result.bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed(Outcome::Failed, QStringLiteral("无法读取（%1）").arg(systemError(errno)));
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > maxBytes)
        return failed(Outcome::TooLarge, tooLarge(filled, maxBytes));
    result.bytes.truncate(filled);
    result.outcome = Outcome::Read;
    return result;
}

bool isRegularFile(const QString& path)
{
    const FdCloser file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    struct stat info {};
    return file.fd >= 0 && ::fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode);
}
