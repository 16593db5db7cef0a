/*
 * Turns one JSON record into a TranscriptLine. Keys must have the expected JSON type, while absent
 * and null are treated alike. Texts are capped before they are stored.
 */
#include "Playback/TranscriptLine.h"

#include "Analysis/EventTime.h"
#include "Core/TextTrim.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

// A string key: its text, empty when absent or null; nothing for another type.
std::optional<QString> stringKey(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    // Absent or null yields an empty string, which is kept apart from a wrong type; nullopt for a
    // wrong type makes the caller reject the whole record.
    if (value.isUndefined() || value.isNull())
        return QString();
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

}  // namespace

QDateTime TranscriptLine::unparsedStart()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

QString TranscriptLine::clockText() const
{
    // A start that did not read shows its raw text, which may be empty.
    if (!hasStart())
        return startRaw;
    return start.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

std::optional<TranscriptLine> readTranscriptRecord(QByteArrayView record)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(record.toByteArray(), &error);
    // A valid top-level array or scalar is rejected just as broken JSON is.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const auto camera = stringKey(object, QLatin1StringView("camera"));
    const auto start = stringKey(object, QLatin1StringView("start"));
    const auto text = stringKey(object, QLatin1StringView("text"));
    if (!camera || !start || !text)
        return std::nullopt;

    TranscriptLine line;
    const QJsonValue duration = object.value(QLatin1StringView("duration_s"));
    if (!duration.isUndefined() && !duration.isNull()) {
        if (!duration.isDouble())
            return std::nullopt;
        line.durationS = duration.toDouble();
    }
    const QJsonValue peak = object.value(QLatin1StringView("rms_peak"));
    if (!peak.isUndefined() && !peak.isNull()) {
        // A non-number becomes NaN, so the single test below rejects it as well. The 9.2e18 bound
        // keeps the qint64 conversion in range; 880.0 gives 880, while 880.5 and the string "880"
        // reject the record.
        const double value = peak.isDouble() ? peak.toDouble() : NAN;
        // A whole number within 64 bits; 880.5 does not read.
        if (!std::isfinite(value) || value != std::floor(value) || std::fabs(value) >= 9.2e18)
            return std::nullopt;
        line.rmsPeak = qint64(value);
    }
    // Another program writes the file: its texts are cut to what the screen can show
    // without stalling, as a peer's are.
    line.camera = object.value(QLatin1StringView("camera")).isString() ? capRecordText(*camera) : QStringLiteral("未知设备");
    line.startRaw = capRecordText(*start);
    line.text = capText(*text, kMaxProseTextChars);
    line.start = EventTime::parse(line.startRaw).value_or(TranscriptLine::unparsedStart());
    // Built from the capped values, so two records with the same camera and start text share an
    // id.
    line.id = line.camera + u'|' + line.startRaw;
    return line;
}
