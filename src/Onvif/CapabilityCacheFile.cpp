/*
 * Converts the capability cache between bytes and a version plus a map from device identifier to
 * capability record. The bytes are one compact JSON object with the keys version and items.
 */
#include "Onvif/CapabilityCacheFile.h"

#include "Core/CameraDevice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace CapabilityCacheFile {

std::optional<Contents> decode(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue items = object.value(QLatin1String("items"));
    if (!version.isDouble() || !items.isObject())
        return std::nullopt;
    // A whole number a qint64 holds; the range is checked before the conversion.
    const double number = version.toDouble();
    // The negated test also rejects NaN. For example, 2.5 fails the trunc test and 2^63 fails the
    // range test, and either one makes decode give none.
    if (!(number >= -0x1p63 && number < 0x1p63) || number != std::trunc(number))
        return std::nullopt;
    Contents contents;
    contents.version = static_cast<qint64>(number);
    const QJsonObject itemObject = items.toObject();
    for (auto it = itemObject.begin(); it != itemObject.end(); ++it) {
        // A record is checked before its key, so one bad record fails the whole file even under a
        // key that would be skipped.
        std::optional<OnvifCapabilities> record = OnvifCapabilities::fromJson(it.value());
        if (!record)
            return std::nullopt;
        const QUuid id = QUuid::fromString(it.key());
        const bool nilText = it.key() == QLatin1String("00000000-0000-0000-0000-000000000000");
        // A key of any length but 36, or one that does not parse as an identifier, is skipped
        // without failing the file.
        if (it.key().size() != 36 || (id.isNull() && !nilText))
            continue;
        contents.items.insert(id, *record);
    }
    return contents;
}

QByteArray encode(qint64 version, const QHash<QUuid, OnvifCapabilities>& items)
{
    QJsonObject itemObject;
    for (auto it = items.cbegin(); it != items.cend(); ++it)
        itemObject.insert(CameraDevice::identifierText(it.key()), it->toJson());
    // An empty map still writes an items object, which decode requires.
    const QJsonObject wrapper{{QStringLiteral("version"), version}, {QStringLiteral("items"), itemObject}};
    return QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
}

}  // namespace CapabilityCacheFile
