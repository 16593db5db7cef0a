#pragma once

#include "Log/LogEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The log file on disk, used by the writer thread only. It appends whole lines and never
// leaves one cut short: a write the disk cannot take is undone to the last complete line,
// writing pauses (said once) and resumes with the first batch that fits. It never writes
// through a planted link: a link or anything but a plain file at its path, or a file it
// may not write, is moved aside.
class LogFile {
public:
    explicit LogFile(QString path);

    // Appends lines, each ending in '\n'. Returns what the history should learn about the
    // file itself (moved aside, paused, resumed); notes that the file could take are in it.
    QList<LogEntry> append(const QByteArray& lines);

    const QString& path() const { return m_path; }
    bool isPaused() const { return m_paused; }

private:
    int open(QList<LogEntry>& notes);
    void setAside(const QString& reason, QList<LogEntry>& notes);
    void pause(const QString& reason, qsizetype lostLines, QList<LogEntry>& notes);

    QString m_path;
    bool m_paused = false;
    bool m_setAsideFailureReported = false;
    qint64 m_lostLines = 0;
};
