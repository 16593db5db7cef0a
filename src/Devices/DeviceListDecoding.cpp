#include "Devices/DeviceListDecoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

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
        if (!device) {
            list.skipped << i + 1;
            continue;
        }
        if (seen.contains(device->id)) {
            const QUuid repeated = device->id;
            do {
                device->id = QUuid::createUuid();
            } while (seen.contains(device->id));
            list.renamedFrom.emplace(device->id, repeated);
        }
        seen.insert(device->id);
        list.devices.append(std::move(*device));
    }
    if (list.devices.isEmpty() && !list.skipped.isEmpty())
        return std::nullopt;
    return list;
}
