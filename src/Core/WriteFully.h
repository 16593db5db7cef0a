#pragma once

#include <QByteArray>

// Writes all of bytes to fd, going on after interrupted and short writes. Returns how
// many bytes went in; fewer than bytes.size() means the write failed, and error then
// holds the errno (ENOSPC when the disk took nothing more without saying why).
qsizetype writeFully(int fd, const QByteArray& bytes, int* error);
