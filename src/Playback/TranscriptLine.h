#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

// One utterance of the speech-recognition service's transcript file.
struct TranscriptLine {
    QString id;        // camera + "|" + startRaw
    QString camera;    // "未知设备" when the record names none
    QDateTime start;   // startRaw read as gateway time; unparsedStart() when it does not read
    QString startRaw;
    double durationS = 0;
    qint64 rmsPeak = 0;
    QString text;

    bool hasStart() const { return start != unparsedStart(); }
    // "HH:mm:ss" of the start in the system's zone; the raw text when it did not read.
    QString clockText() const;

    // The first instant of year 1, UTC: marks a start that did not read.
    static QDateTime unparsedStart();

    friend bool operator==(const TranscriptLine&, const TranscriptLine&) = default;
};

// One record, a JSON object on one line (already trimmed). Nothing when it is not an
// object or one of the keys "camera", "start", "text" (strings), "duration_s" (a
// number) or "rms_peak" (a whole number) has another JSON type; null counts as absent.
// "text" is cut to kMaxProseTextChars, "camera" and "start" to kMaxRecordTextChars.
std::optional<TranscriptLine> readTranscriptRecord(QByteArrayView record);
