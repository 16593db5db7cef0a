#pragma once

#include "Playback/RecordingClip.h"

#include <QList>
#include <QObject>

// The recordings the recorder service wrote, all cameras, sorted by start time.
// Each main window owns one. GUI thread only.
class RecordingLibrary : public QObject {
    Q_OBJECT

public:
    explicit RecordingLibrary(QObject* parent = nullptr);

    const QList<RecordingClip>& clips() const { return m_clips; }

signals:
    void clipsChanged();

private:
    QList<RecordingClip> m_clips;
};
