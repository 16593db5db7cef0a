#include "Core/GuardedFileRead.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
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
    explicit FdCloser(int descriptor) : fd(descriptor) {}
    FdCloser(FdCloser&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    FdCloser& operator=(FdCloser&&) = delete;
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

// Opens path non-blocking and checks that it is a regular file its owner may read: the
// descriptor and its status, or the failure (a missing file is the default result).
struct OpenedFile {
    FdCloser file;
    struct stat info {};
    std::optional<GuardedFileRead> failure;
};

OpenedFile openChecked(const QString& path, FileLinks links)
{
    using Outcome = GuardedFileRead::Outcome;
    const QByteArray name = QFile::encodeName(path);
    const int noFollow = links == FileLinks::Refuse ? O_NOFOLLOW : 0;
    OpenedFile opened{FdCloser{::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | noFollow)}, {}, {}};
    if (opened.file.fd < 0) {
        const int code = errno;
        // ELOOP also means a loop among the folders above it; only a link in the last
        // place is this file being a link.
        struct stat info {};
        if (code == ENOENT || code == ENOTDIR)
            opened.failure = GuardedFileRead{};
        else if (code == ELOOP && noFollow && ::lstat(name.constData(), &info) == 0 && S_ISLNK(info.st_mode))
            opened.failure = failed(Outcome::Link, QStringLiteral("是符号链接"));
        else
            opened.failure = failed(code == EACCES ? Outcome::NotReadable : Outcome::Failed,
                                    QStringLiteral("无法打开（%1）").arg(systemError(code)));
    } else if (::fstat(opened.file.fd, &opened.info) != 0) {
        opened.failure = failed(Outcome::Failed, QStringLiteral("无法读取（%1）").arg(systemError(errno)));
    } else if (!S_ISREG(opened.info.st_mode)) {
        opened.failure = failed(Outcome::NotRegular, QStringLiteral("不是普通文件"));
    } else if ((opened.info.st_mode & S_IRUSR) == 0) {
        // The program runs as the file's owner; a file its owner may not read is unreadable
        // to it, even where a privileged user could open it.
        opened.failure = failed(Outcome::NotReadable, QStringLiteral("没有读取权限"));
    }
    return opened;
}

}  // namespace

GuardedFileRead readFileGuarded(const QString& path, qint64 maxBytes, FileLinks links)
{
    using Outcome = GuardedFileRead::Outcome;
    const OpenedFile opened = openChecked(path, links);
    if (opened.failure)
        return *opened.failure;
    const FdCloser& file = opened.file;
    const struct stat& info = opened.info;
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

GuardedFileRead checkFileGuarded(const QString& path)
{
    const OpenedFile opened = openChecked(path, FileLinks::Follow);
    if (opened.failure)
        return *opened.failure;
    GuardedFileRead result;
    result.outcome = GuardedFileRead::Outcome::Read;
    return result;
}
