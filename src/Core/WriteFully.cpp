/*
 * Calls write(2) repeatedly until every byte is in or a call fails, resuming after EINTR.
 */
#include "Core/WriteFully.h"

#include <cerrno>
#include <unistd.h>

qsizetype writeFully(int fd, const QByteArray& bytes, int* error)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return is reported as ENOSPC and ends the loop, so it cannot spin without
        // progress.
        if (n <= 0) {
            if (error)
                *error = n < 0 ? errno : ENOSPC;
            break;
        }
        written += n;
    }
    return written;
}
