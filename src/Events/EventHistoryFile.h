#pragma once

#include "Events/EventModels.h"

#include <QList>
#include <QString>

// events.json on disk. A file that exists but cannot be used (not a regular file, too
// large, unreadable, no history) is moved aside as "<file>.corrupt-<stamp>" and never
// replaced; failing writes are logged once per streak.
class EventHistoryFile {
public:
    explicit EventHistoryFile(QString path);

    const QString& path() const { return m_path; }

    // The stored history; empty when there is none or it was set aside.
    QList<CameraEvent> load();

    // Writes the whole history atomically. False when the write failed or the unreadable
    // file could not be moved aside (it is then left alone for this run).
    bool save(const QList<CameraEvent>& events);

private:
    void setAside(const QString& reason);

    QString m_path;
    bool m_locked = false;
    bool m_failing = false;
};

// The history as read, and the file in the state the read left it (set aside, locked).
// Reading touches only the file and the log, so it may run on any thread.
struct EventHistoryRead {
    EventHistoryFile file;
    QList<CameraEvent> events;

    static EventHistoryRead of(const QString& path);
};
