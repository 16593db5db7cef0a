#pragma once

#include <QDateTime>
#include <QString>

// One recording file of one camera.
struct RecordingClip {
    QString camera;
    QString filePath;
    QDateTime start;
    double duration = 0;  // seconds; 0 until probed

    friend bool operator==(const RecordingClip&, const RecordingClip&) = default;
};
