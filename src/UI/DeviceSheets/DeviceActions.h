#pragma once

#include "Core/CameraDevice.h"

#include <QList>
#include <QUuid>

#include <functional>

class DeviceStore;
class QObject;

// The sidebar's device actions over the process-wide event and capability services,
// which tests may replace.
struct DeviceServices {
    std::function<void(const QUuid&)> stopEvents;
    std::function<void(const CameraDevice&)> startEvents;
    std::function<void(const QUuid&)> purgeEvents;
    std::function<void(const QUuid&)> forgetCapabilities;  // drops the cached entry and saves the cache
    // A forced capability probe; done runs on the GUI thread unless context is gone.
    std::function<void(const CameraDevice&, QObject* context, std::function<void()> done)> reprobe;

    static DeviceServices shared();
};

namespace DeviceActions {

// Stops the device's subscription, forgets its events and capabilities, then removes
// it from the list (which saves).
void deleteDevice(DeviceStore& store, const DeviceServices& services, const QUuid& id);
// The same for several list positions: every device is stopped and forgotten in
// ascending order before the list changes.
void deleteRows(DeviceStore& store, const DeviceServices& services, QList<qsizetype> positions);
// Probes the device's capabilities again, then restarts its event subscription when
// the device is still in the list and enabled.
void reprobe(DeviceStore& store, const DeviceServices& services, const CameraDevice& device);

}  // namespace DeviceActions
