#pragma once

#include "Core/CameraDevice.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <map>

// What reading devices.json left the store to work with. Reading touches only the file
// and the log, so it may run on any thread; the store takes the result on its own.
struct DeviceListFileRead {
    QList<CameraDevice> devices;
    std::map<QUuid, QUuid> renamedFrom;  // fresh identifier -> the repeated one it replaces
    // The file could not be used and could not be set aside (or copied, when only part of
    // it was read): nothing may write over it in this run.
    bool fileLocked = false;
};

// Reads the list at path. A file that cannot be used is set aside and the list starts
// empty; a list read only in part is copied aside first, so a save cannot lose the rest.
DeviceListFileRead readDeviceListFile(const QString& path);
