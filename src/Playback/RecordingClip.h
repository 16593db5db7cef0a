#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// One recording file of one camera. Equal only when every field is equal, so a clip
// whose length became known differs from its earlier copy.
struct RecordingClip {
    QString id;          // the file's full path; key of the length cache
    QUrl url;            // the clip file
    QString camera;      // name of the camera folder holding the file
    QDateTime start;     // from the file name, else the file's modification time
    qint64 sizeBytes = 0;
    std::optional<double> duration;  // seconds; present once a probe found a positive, finite length
    bool hasMillisecondSuffix = false;

    // Below this many bytes the encoder wrote little more than the container header.
    static constexpr qint64 kEmptyBelowBytes = 1024;
    bool isEmpty() const { return sizeBytes < kEmptyBelowBytes; }
    QString fileName() const;

    // "08:30:00–08:31:30" with a known length, else the start's clock text alone.
    QString rangeText() const;
    // "500 KB" below one megabyte (1024-based), "1.5 MB" from there on.
    QString sizeText() const;
    // Whole minutes and seconds ("62:05"); an em dash without a length.
    QString durationText() const;
    // The picture's caption: "camera · 05-08 08:30:00" (local start).
    QString captionText() const;

    friend bool operator==(const RecordingClip&, const RecordingClip&) = default;
};
