#pragma once

#include "Playback/RecordingClip.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// What identifies one version of a clip file: a file rewritten under the same path
// changes its size or modification time.
struct ClipFileStamp {
    qint64 size = -1;
    qint64 modifiedNs = -1;
    friend bool operator==(const ClipFileStamp&, const ClipFileStamp&) = default;
};

struct CameraUsage {
    int count = 0;
    qint64 bytes = 0;
    friend bool operator==(const CameraUsage&, const CameraUsage&) = default;
};

struct RecordingScanResult {
    QList<RecordingClip> clips;  // start ascending; equal starts in scan order; no lengths
    QStringList cameras;         // folders with at least one clip, ascending
    QMap<QString, CameraUsage> usage;
    qint64 totalBytes = 0;
    int emptyClipCount = 0;
    QHash<QString, ClipFileStamp> stamps;  // by clip id; absent when the attributes could not be read
    QStringList notFiles;                  // paths with a clip's name that are no regular file: left out
};

// Whether a camera folder's entry is a clip: ".mp4" in any case, not hidden.
bool isClipFileName(QStringView name);

// Walks <root>/<camera>/<clip> with readdir and stat only; reads no media data.
// A missing or unreadable folder counts as empty.
RecordingScanResult scanRecordingFolder(const QString& root);

// The earliest time the library uses for a clip whose start cannot be learned.
QDateTime distantPast();
