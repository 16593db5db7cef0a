#pragma once

#include "Core/CameraDevice.h"

#include <QByteArray>
#include <QList>
#include <QUuid>

#include <map>
#include <optional>

// What could be read from the bytes of devices.json.
struct DecodedDeviceList {
    QList<CameraDevice> devices;
    QList<qsizetype> skipped;            // positions (first = 1) of elements that are no device record, or
                                         // one with a text longer than any camera has
    std::map<QUuid, QUuid> renamedFrom;  // fresh identifier -> the repeated one it replaces
};

// Reads a JSON array of device records. An element that is no record is skipped, so one
// bad element costs one camera; a record whose identifier an earlier one already has gets
// a fresh identifier, so every record keeps its own keyring entry. Nothing when the bytes
// are no JSON array, or when not one of its elements is a record.
std::optional<DecodedDeviceList> decodeDeviceList(const QByteArray& bytes);
