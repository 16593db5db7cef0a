/*
 * Converts the event list to and from the compact JSON array kept on disk, with one object of nine
 * fixed keys per event. Encoding writes UUIDs upper-case without braces, the kind as its raw text
 * and the time as seconds from ReferenceTime. Decoding checks every element strictly, and any bad
 * element makes decode return nullopt for the whole document rather than a partial list. Decoded
 * texts are cut to the same limits the store applies to new events.
 */
#include "Events/EventHistoryJson.h"

#include "Core/ReferenceTime.h"
#include "Core/TextTrim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace EventHistoryJson {

namespace {

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Only the canonical 8-4-4-4-12 form, in either letter case.
std::optional<QUuid> readUuid(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // Only the braceless 36-character form passes; a braced text is 38 characters long and stops
    // here, even though QUuid::fromString would accept it.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // A 36-character text that is not a well-formed UUID parses to some other value, so writing
    // the result back and comparing it with the input, ignoring case, rejects it.
    if (id.toString(QUuid::WithoutBraces).compare(text, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return id;
}

std::optional<QMap<QString, QString>> readDetails(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    QMap<QString, QString> details;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // One non-string value, such as a number or null, rejects the whole map and with it the
        // event.
        if (!it.value().isString())
            return std::nullopt;
        details.insert(it.key(), it.value().toString());
    }
    return details;
}

QJsonObject encodeEvent(const CameraEvent& event)
{
    QJsonObject details;
    for (auto it = event.details.cbegin(); it != event.details.cend(); ++it)
        details.insert(it.key(), it.value());
    return QJsonObject{
        {QStringLiteral("id"), uuidText(event.id)},
        {QStringLiteral("deviceID"), uuidText(event.deviceID)},
        {QStringLiteral("deviceName"), event.deviceName},
        {QStringLiteral("kind"), cameraEventKindRawValue(event.kind)},
        {QStringLiteral("topic"), event.topic},
        {QStringLiteral("active"), event.active},
        {QStringLiteral("timestamp"), ReferenceTime::secondsSinceEpoch(event.timestamp)},
        {QStringLiteral("details"), details},
        {QStringLiteral("acknowledged"), event.acknowledged},
    };
}

std::optional<CameraEvent> decodeEvent(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const std::optional<QUuid> id = readUuid(o.value(QStringLiteral("id")));
    const std::optional<QUuid> deviceID = readUuid(o.value(QStringLiteral("deviceID")));
    const QJsonValue name = o.value(QStringLiteral("deviceName"));
    const QJsonValue kindText = o.value(QStringLiteral("kind"));
    const QJsonValue topic = o.value(QStringLiteral("topic"));
    const QJsonValue active = o.value(QStringLiteral("active"));
    const QJsonValue seconds = o.value(QStringLiteral("timestamp"));
    const std::optional<QMap<QString, QString>> details = readDetails(o.value(QStringLiteral("details")));
    const QJsonValue acknowledged = o.value(QStringLiteral("acknowledged"));
    // All keys are read before any is checked; a missing key gives an undefined QJsonValue that
    // fails these type tests, so a missing key and a wrong type end the same way.
    if (!id || !deviceID || !details || !name.isString() || !kindText.isString() || !topic.isString()
        || !active.isBool() || !seconds.isDouble() || !acknowledged.isBool())
        return std::nullopt;
    const std::optional<CameraEventKind> kind = cameraEventKindFromRawValue(kindText.toString());
    // A number of seconds that ReferenceTime cannot turn into a time rejects the event, just like
    // an unknown kind text.
    const std::optional<QDateTime> timestamp = ReferenceTime::fromSecondsChecked(seconds.toDouble());
    if (!kind || !timestamp)
        return std::nullopt;
    // Texts are cut as the store cuts them on arrival, so no view draws a huge one.
    return CameraEvent{*id,        *deviceID, capRecordText(name.toString()), *kind, capRecordText(topic.toString()),
                       active.toBool(), *timestamp, capRecordDetails(*details), acknowledged.toBool()};
}

}  // namespace

QByteArray encode(const QList<CameraEvent>& events)
{
    QJsonArray array;
    for (const CameraEvent& event : events)
        array.append(encodeEvent(event));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<CameraEvent>> decode(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A parse error, or a document whose top level is an object rather than an array, both give
    // nullopt, which the history file treats as undecodable.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    QList<CameraEvent> events;
    events.reserve(array.size());
    for (const QJsonValue& value : array) {
        std::optional<CameraEvent> event = decodeEvent(value);
        // Stops at the first bad element, so a file with one damaged event loads nothing.
        if (!event)
            return std::nullopt;
        events.append(std::move(*event));
    }
    return events;
}

}  // namespace EventHistoryJson
