/*
 * Mounts a tmpfs of the given size over a temporary folder, fills it with one filler file, and
 * frees the space by unlinking it. A failed mount leaves the error text for the test to report.
 */
#include "support/SmallDisk.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace vtltest {

namespace {

QByteArray fillerPath(const QString& dir)
{
    return QFile::encodeName(dir + QStringLiteral("/.filler"));
}

}  // namespace

SmallDisk::SmallDisk(qint64 bytes)
{
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("vtl-small-disk", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) == 0)
        m_mounted = true;
    else
        m_error = QString::fromLocal8Bit(std::strerror(errno));
}

SmallDisk::~SmallDisk()
{
    // Runs before the QTemporaryDir member is destroyed, so the folder is unmounted before it is
    // removed. A lazy detach does not fail on open files.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

void SmallDisk::fill()
{
    const int fd = ::open(fillerPath(path()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray chunk(4096, 'f');
    // Writes 4096-byte chunks until writing fails, then halves the chunk to 2048, 1024 and on down
    // to 1, taking the last partial space.
    for (qsizetype size = chunk.size(); size > 0; size /= 2) {
        while (::write(fd, chunk.constData(), static_cast<size_t>(size)) > 0) {
        }
    }
    ::close(fd);
}

void SmallDisk::release()
{
    ::unlink(fillerPath(path()).constData());
}

}  // namespace vtltest
