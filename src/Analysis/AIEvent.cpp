/*
 * Decodes one gateway event from JSON and turns its fields into display text. decode reads each
 * key through JsonFields, then parses the raw timestamp only while no field has failed. The other
 * methods only read the decoded fields and fall back in fixed orders: model summary, then
 * description, then label for the text; parsed time, then raw text, then a placeholder for the
 * time.
 */
#include "Analysis/AIEvent.h"

#include "Analysis/EventTime.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

Decoded<AIEvent> AIEvent::decode(const QJsonObject& object, QStringList path)
{
    JsonFields f(object, std::move(path));
    AIEvent e;
    e.id = f.integer(QStringLiteral("id"));
    e.cameraID = f.integer(QStringLiteral("cameraId"));
    // cameraName and severity pass their defaults to text, so an absent key keeps "未知设备" or
    // "info"; the other text keys pass none.
    e.cameraName = f.text(QStringLiteral("cameraName"), e.cameraName);
    e.timestampRaw = f.text(QStringLiteral("timestamp"));
    e.type = f.text(QStringLiteral("type"));
    e.severity = f.text(QStringLiteral("severity"), e.severity);
    e.label = f.text(QStringLiteral("label"));
    e.confidence = f.number(QStringLiteral("confidence"));
    e.description = f.text(QStringLiteral("description"));
    e.snapshotPath = f.text(QStringLiteral("snapshotUrl"));
    e.clipURL = f.text(QStringLiteral("clipUrl"));
    e.llmSummary = f.text(QStringLiteral("llmSummary"));
    if (!f.failed())
        e.timestamp = EventTime::parse(e.timestampRaw);
    return f.finish(std::move(e));
}

qint64 AIEvent::confidencePercent() const
{
    // "Not greater than 0" also catches NaN.
    if (!(confidence > 0.0))
        return 0;
    // Example: 0.874 becomes 87.4 and rounds to 87; 1.0 gives 100; 57.6 is read as a percentage
    // already and rounds to 58.
    const double percent = confidence <= 1.0 ? confidence * 100.0 : confidence;
    const double rounded = std::round(percent);  // halves away from zero
    // Clamp before converting: a double beyond the 64-bit range would be undefined behaviour.
    constexpr double kLimit = 9223372036854775807.0;  // rounds to 2^63
    // kLimit as a double is 2^63, one past qint64's maximum, so every value that reaches the cast
    // is below it.
    if (rounded >= kLimit)
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(rounded);
}

std::optional<QString> AIEvent::plainSummary(const QString& llmJSON)
{
    const QString trimmed = llmJSON.trimmed();
    if (!trimmed.startsWith(QLatin1Char('{')))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // Keys are tried in this order; an empty or non-string value moves on to the next key.
    for (const char* key : {"summary", "description", "text"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return std::nullopt;
}

QString AIEvent::displayText() const
{
    if (!llmSummary.isEmpty()) {
        // A summary that is not a JSON object with a usable text falls through to description.
        if (const std::optional<QString> summary = plainSummary(llmSummary); summary && !summary->isEmpty())
            return *summary;
    }
    if (!description.isEmpty())
        return description;
    return label;
}

QString AIEvent::timeText() const
{
    if (timestamp)
        return timestamp->toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    if (!timestampRaw.isEmpty())
        return timestampRaw;
    return QStringLiteral("时间未知");
}

QString AIEvent::dateText() const
{
    if (timestamp)
        return timestamp->toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    return QStringLiteral("——");
}
