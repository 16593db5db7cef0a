#pragma once

#include <QByteArray>
#include <QString>

// Reads a file a person or another program may have put in place, without trusting it:
// opened non-blocking (a FIFO never hangs the reader), only a regular file its owner may
// read, and never more than maxBytes. Blocking only for the read itself; any thread.
struct GuardedFileRead {
    enum class Outcome { Missing, Read, Link, NotRegular, NotReadable, TooLarge, Failed };
    Outcome outcome = Outcome::Missing;
    QByteArray bytes;  // the whole file when Read
    QString reason;    // for the log when neither Missing nor Read: "不是普通文件", …

    bool isMissing() const { return outcome == Outcome::Missing; }
    bool isRead() const { return outcome == Outcome::Read; }
};

// Refuse: a link at path is reported as Link ("是符号链接") and never followed, for the
// program's own data files, which a save would replace with a regular file.
enum class FileLinks { Follow, Refuse };

GuardedFileRead readFileGuarded(const QString& path, qint64 maxBytes, FileLinks links = FileLinks::Follow);

// What readFileGuarded would find at path before reading, found out without blocking (a
// FIFO is not opened for reading): Read (with no bytes) for a regular file its owner may
// read, else Missing, NotRegular, NotReadable or Failed with the reason. For readers such
// as libavformat that open the path themselves.
GuardedFileRead checkFileGuarded(const QString& path);
