#pragma once

#include <QDateTime>
#include <QString>

// Recording folders and MP4 clips for the playback tests. Clips are encoded once per
// test program by the ffmpeg command-line tool and copied where a test wants them.
namespace rectest {

struct ClipKind {
    double seconds = 2;
    bool fragmented = false;  // moof fragments, no duration in the header
    int width = 160;
    int height = 120;
};

// Path of an encoded clip of that kind; empty (and a warning) when ffmpeg failed.
QString encodedClip(const ClipKind& kind);
// Copies a clip of that kind to `path` (folders made as needed). False on failure.
bool placeClip(const QString& path, const ClipKind& kind = {});
// Writes `size` bytes of filler to `path`.
bool placeBytes(const QString& path, qint64 size, char fill = 'x');
bool setModified(const QString& path, const QDateTime& time);

}  // namespace rectest
