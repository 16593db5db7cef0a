#include "Log/LogFile.h"

#include "Core/WriteFully.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCategory = QStringLiteral("日志");

LogEntry note(LogLevel level, const QString& message)
{
    return LogEntry{makeLogEntryId(), QDateTime::currentDateTimeUtc(), level, kCategory, message};
}

QByteArray lineOf(const LogEntry& entry)
{
    return formatLogLine(entry).toUtf8() + '\n';
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

}  // namespace

LogFile::LogFile(QString path) : m_path(std::move(path)) {}

// A symbolic link, folder, FIFO or socket at the log's path, or a file its owner may not
// write, is renamed (the link itself, never what it points to), so the next open creates
// a plain file of our own.
void LogFile::setAside(const QString& reason, QList<LogEntry>& notes)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).replace(u':', u'-');
    const QString aside = m_path + QStringLiteral(".aside-") + stamp;
    const QString name = QFileInfo(m_path).fileName();
    if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData()) == 0) {
        notes << note(LogLevel::Warn, QStringLiteral("日志文件 %1 %2，已改名为 %3，另建新的日志文件")
                                          .arg(name, reason, QFileInfo(aside).fileName()));
        return;
    }
    if (!m_setAsideFailureReported) {
        m_setAsideFailureReported = true;
        notes << note(LogLevel::Error, QStringLiteral("日志文件 %1 %2，且无法改名（%3）：日志只保留在内存中")
                                           .arg(name, reason, systemError(errno)));
    }
}

int LogFile::open(QList<LogEntry>& notes)
{
    const QByteArray native = QFile::encodeName(m_path);
    struct stat info {};
    if (::lstat(native.constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            setAside(QStringLiteral("是符号链接或不是普通文件"), notes);
        else if ((info.st_mode & S_IWUSR) == 0)  // the program runs as the owner: it could never append
            setAside(QStringLiteral("没有写入权限"), notes);
    }
    // O_NOFOLLOW and O_NONBLOCK: a link or FIFO planted after the check fails the open
    // instead of being followed or blocking the writer.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

void LogFile::pause(const QString& reason, qsizetype lostLines, QList<LogEntry>& notes)
{
    m_lostLines += lostLines;
    if (m_paused)
        return;
    m_paused = true;
    notes << note(LogLevel::Warn, QStringLiteral("日志文件写入失败（%1）：暂停写入，空间恢复后继续").arg(reason));
}

QList<LogEntry> LogFile::append(const QByteArray& lines)
{
    QList<LogEntry> notes;
    if (lines.isEmpty())
        return notes;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const int fd = open(notes);
    if (fd < 0) {
        const int code = errno;
        if (!m_setAsideFailureReported)  // a path we could not claim has said so already
            pause(systemError(code), lines.count('\n'), notes);
        return notes;
    }
    // Notes about the file go into it too, ahead of the lines.
    QByteArray bytes;
    for (const LogEntry& entry : std::as_const(notes))
        bytes += lineOf(entry);
    std::optional<LogEntry> resumed;
    if (m_paused) {
        resumed = note(LogLevel::Info, QStringLiteral("日志文件恢复写入，暂停期间 %1 行未写入").arg(m_lostLines));
        bytes += lineOf(*resumed);
    }
    bytes += lines;

    struct stat info {};
    const bool sized = ::fstat(fd, &info) == 0;
    int code = 0;
    if (writeFully(fd, bytes, &code) < bytes.size()) {
        // The whole batch is undone, so the file ends with a line that went in whole.
        if (sized && ::ftruncate(fd, info.st_size) != 0) {
            // Nothing more to do: the next batch starts a new line only if this one ended one.
        }
        ::close(fd);
        pause(systemError(code), lines.count('\n'), notes);
        return notes;
    }
    ::close(fd);
    if (resumed) {
        m_paused = false;
        m_lostLines = 0;
        notes << *resumed;
    }
    return notes;
}
