/*
 * Decodes a JSON array into device records. Elements that fail CameraDevice::fromJson or exceed
 * the text limit are dropped. Repeated identifiers get fresh ones, checked against a set of
 * identifiers seen so far.
 */
#include "Devices/DeviceListDecoding.h"

#include "Core/TextTrim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace {

bool fieldsWithinLimit(const CameraDevice& device)
{
    // Any one of these nine texts over kMaxRecordTextChars rejects the whole record.
    for (const QString* text : {&device.name, &device.onvifURL, &device.rtspURL, &device.subStreamURL, &device.username,
                                &device.password, &device.location, &device.manufacturer, &device.model}) {
        if (text->size() > kMaxRecordTextChars)
            return false;
    }
    return true;
}

}  // namespace

std::optional<DecodedDeviceList> decodeDeviceList(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    DecodedDeviceList list;
    list.devices.reserve(array.size());
    QSet<QUuid> seen;
    seen.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        std::optional<CameraDevice> device = CameraDevice::fromJson(array.at(i));
        if (!device || !fieldsWithinLimit(*device)) {
            // Positions are counted from 1: the third element is recorded as 3.
            list.skipped << i + 1;
            continue;
        }
        if (seen.contains(device->id)) {
            const QUuid repeated = device->id;
            // Draws again until the new identifier is not among those seen, so every kept record
            // stays unique.
            do {
                device->id = QUuid::createUuid();
            } while (seen.contains(device->id));
            list.renamedFrom.emplace(device->id, repeated);
        }
        seen.insert(device->id);
        list.devices.append(std::move(*device));
    }
    // An empty array gives an empty list. Only an array in which every element was skipped fails.
    if (list.devices.isEmpty() && !list.skipped.isEmpty())
        return std::nullopt;
    return list;
}
