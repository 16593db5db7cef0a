#pragma once

#include "Analysis/JsonFields.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

// One AI event from the gateway. Two events are the same event exactly when their ids
// are equal, whatever else they hold.
struct AIEvent {
    qint64 id = 0;
    qint64 cameraID = 0;
    QString cameraName = QStringLiteral("未知设备");
    std::optional<QDateTime> timestamp;  // read from timestampRaw with EventTime::parse
    QString timestampRaw;
    QString type;
    QString severity = QStringLiteral("info");
    QString label;
    double confidence = 0.0;
    QString description;
    QString snapshotPath;
    QString clipURL;
    QString llmSummary;

    static Decoded<AIEvent> decode(const QJsonObject& object, QStringList path = {});

    // Whole percent: fractions up to 1 are scaled, larger values are percentages already.
    qint64 confidencePercent() const;
    // The model's summary when it is a JSON object with a usable text, else description, else label.
    QString displayText() const;
    // "HH:mm:ss" local time; without a time the raw text, else "时间未知".
    QString timeText() const;
    // "yyyy-MM-dd" local date; "——" without a time.
    QString dateText() const;

    // The first non-empty "summary", "description" or "text" string of a JSON object text.
    static std::optional<QString> plainSummary(const QString& llmJSON);

    friend bool operator==(const AIEvent& a, const AIEvent& b) { return a.id == b.id; }
};

inline size_t qHash(const AIEvent& event, size_t seed = 0)
{
    return qHash(event.id, seed);
}
