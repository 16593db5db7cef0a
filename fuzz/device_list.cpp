// devices.json over arbitrary bytes: whatever the reader takes comes back the same after
// it is written the way the device list writes it and read again.
#include "Devices/DeviceListDecoding.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<DecodedDeviceList> decoded = decodeDeviceList(bytes);
    if (!decoded)
        return 0;
    QJsonArray array;
    for (const CameraDevice& device : decoded->devices)
        array.append(device.toJson());
    const std::optional<DecodedDeviceList> again =
        decodeDeviceList(QJsonDocument(array).toJson(QJsonDocument::Compact));
    if (!again || !again->skipped.isEmpty() || !again->renamedFrom.empty() || again->devices.size() != decoded->devices.size())
        __builtin_trap();
    for (qsizetype i = 0; i < decoded->devices.size(); ++i) {
        CameraDevice written = decoded->devices[i];
        written.password.clear();  // never written to the file
        if (again->devices[i] != written)
            __builtin_trap();
    }
    return 0;
}
