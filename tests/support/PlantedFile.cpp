/*
 * Plants awkward things where the program keeps a data file, then checks that exactly that thing
 * is still there. Call plant() first, let the code under test run, then ask isAt(). A link's
 * target sits beside it under a fixed suffix, and random bytes come from a fixed seed, so isAt()
 * can rebuild what it expects instead of storing it. The file also lists files set aside and
 * provides a watchdog thread that aborts a hung run.
 */
#include "support/PlantedFile.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vtltest {

namespace {

QByteArray junkBytes(qint64 size)
{
    // The fixed seed makes equal sizes give equal bytes, so isAt() can regenerate the junk and
    // compare it with the file.
    QRandomGenerator random(33);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

struct stat linkStatus(const QString& path)
{
    struct stat info {};
    // lstat does not follow a link. On failure the mode is zeroed, so every S_IS check fails and a
    // missing path never matches.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        info.st_mode = 0;
    return info;
}

QString linkTarget(const QString& path)
{
    return path + QStringLiteral(".target");
}

// A link's target is planted with this modification time, so a write through the link shows.
constexpr time_t kTargetSeconds = 1'000'000'000;

}  // namespace

const char* PlantedFile::name() const
{
    switch (kind) {
    case Kind::Fifo: return "FIFO";
    case Kind::LinkToFifo: return "link to a FIFO";
    case Kind::LinkToFile: return "link to a regular file";
    case Kind::Junk: return "random bytes";
    case Kind::Oversized: return "oversized";
    case Kind::Unreadable: return "mode 000";
    }
    return "?";
}

void PlantedFile::plant(const QString& path) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Whatever is at the path is unlinked first, because mkfifo and symlink fail on an existing
    // name.
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    switch (kind) {
    case Kind::Fifo:
        ::mkfifo(native.constData(), 0600);
        break;
    case Kind::LinkToFifo: {
        const QByteArray target = QFile::encodeName(linkTarget(path));
        ::unlink(target.constData());
        ::mkfifo(target.constData(), 0600);
        ::symlink(target.constData(), native.constData());
        break;
    }
    case Kind::LinkToFile: {
        const QByteArray target = QFile::encodeName(linkTarget(path));
        writeFile(linkTarget(path), bytes);
        // Both access and modification time are set to the planted value, so a later write through
        // the link changes the modification time and isAt() sees it.
        const struct timespec times[2] = {{kTargetSeconds, 0}, {kTargetSeconds, 0}};
        ::utimensat(AT_FDCWD, target.constData(), times, 0);
        ::symlink(target.constData(), native.constData());
        break;
    }
    case Kind::Junk:
        writeFile(path, junkBytes(size));
        break;
    case Kind::Oversized: {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // Resizing the fresh empty file extends it with a hole, so a file past the limit costs no
        // real disk space.
        file.resize(size);
        break;
    }
    case Kind::Unreadable:
        writeFile(path, "[]");
        ::chmod(native.constData(), 0);
        break;
    }
}

bool PlantedFile::isAt(const QString& path) const
{
    const struct stat info = linkStatus(path);
    switch (kind) {
    case Kind::Fifo:
        return S_ISFIFO(info.st_mode);
    case Kind::LinkToFifo: {
        // Moved aside, the link still points where it was planted.
        const QString target = QFileInfo(path).symLinkTarget();
        return S_ISLNK(info.st_mode) && target.endsWith(QStringLiteral(".target")) && S_ISFIFO(linkStatus(target).st_mode);
    }
    case Kind::LinkToFile: {
        const QString target = QFileInfo(path).symLinkTarget();
        const struct stat targetInfo = linkStatus(target);
        // A modification time still exactly kTargetSeconds with zero nanoseconds means nothing
        // wrote through the link since planting.
        return S_ISLNK(info.st_mode) && target.endsWith(QStringLiteral(".target")) && S_ISREG(targetInfo.st_mode)
               && targetInfo.st_mtim.tv_sec == kTargetSeconds && targetInfo.st_mtim.tv_nsec == 0
               && readFile(target) == bytes;
    }
    case Kind::Junk:
        return S_ISREG(info.st_mode) && readFile(path) == junkBytes(size);
    case Kind::Oversized:
        return S_ISREG(info.st_mode) && info.st_size == size;
    case Kind::Unreadable:
        return S_ISREG(info.st_mode) && (info.st_mode & 07777) == 0 && readFile(path) == "[]";
    }
    return false;
}

QList<PlantedFile> plantedFiles(qint64 limit)
{
    using Kind = PlantedFile::Kind;
    // One byte past the limit, e.g. limit 1024 gives a sparse 1025-byte file. LinkToFile is left
    // out because its bytes must be chosen by the caller.
    return {{Kind::Fifo}, {Kind::LinkToFifo}, {Kind::Junk, 64 * 1024}, {Kind::Oversized, limit + 1}, {Kind::Unreadable}};
}

QStringList filesSetAside(const QString& path, const QString& tag)
{
    const QFileInfo file(path);
    QStringList found;
    // For "/d/settings.json" with tag "corrupt" this matches "settings.json.corrupt-*". System and
    // Hidden also admit FIFOs, links and dot files, and the results are sorted by name.
    const QStringList names = QDir(file.absolutePath())
                                  .entryList({file.fileName() + u'.' + tag + QStringLiteral("-*")},
                                             QDir::AllEntries | QDir::System | QDir::Hidden, QDir::Name);
    for (const QString& name : names)
        found << file.absolutePath() + u'/' + name;
    return found;
}

// m_thread is declared after the mutex, condition and flag, so they exist before the thread starts
// waiting. The predicate form absorbs spurious wakeups.
HangWatchdog::HangWatchdog(QString what, std::chrono::seconds timeout)
    : m_thread([this, what = std::move(what), timeout] {
          std::unique_lock lock(m_mutex);
          if (!m_done.wait_for(lock, timeout, [this] { return m_finished; })) {
              std::fprintf(stderr, "hung for %lld s: %s\n", static_cast<long long>(timeout.count()),
                           qPrintable(what));
              std::abort();
          }
      })
{
}

HangWatchdog::~HangWatchdog()
{
    {
        // The flag is set under the lock, so the waiting thread cannot miss it between checking
        // and sleeping.
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_all();
    m_thread.join();
}

}  // namespace vtltest
