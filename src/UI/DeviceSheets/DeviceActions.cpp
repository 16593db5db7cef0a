/*
 * Wires the sidebar's delete and re-probe actions to the event monitor, event store and capability
 * store through a DeviceServices bundle of functions. shared() fills the bundle with the
 * process-wide singletons, and tests can pass their own. Deletion tears a device's services down
 * before the list changes. Re-probing restarts events only after the probe calls back.
 */
#include "UI/DeviceSheets/DeviceActions.h"

#include "Events/EventMonitor.h"
#include "Events/EventStore.h"
#include "Onvif/CapabilityStore.h"
#include "Devices/DeviceStore.h"

#include <QPointer>

#include <algorithm>

DeviceServices DeviceServices::shared()
{
    DeviceServices services;
    services.stopEvents = [](const QUuid& id) { EventMonitor::shared().stop(id); };
    services.startEvents = [](const CameraDevice& device) { EventMonitor::shared().start(device); };
    services.purgeEvents = [](const QUuid& id) { EventStore::shared().purge(id); };
    services.forgetCapabilities = [](const QUuid& id) { CapabilityStore::shared().removeEntry(id); };
    services.reprobe = [](const CameraDevice& device, QObject* context, std::function<void()> done) {
        CapabilityStore::shared().ensure(device, true, context,
                                         [done = std::move(done)](std::optional<OnvifCapabilities>) { done(); });
    };
    return services;
}

namespace DeviceActions {

namespace {

// The teardown for one id, shared by both delete paths and always run before the store removal.
void forget(const DeviceServices& services, const QUuid& id)
{
    services.stopEvents(id);
    services.purgeEvents(id);
    services.forgetCapabilities(id);
}

}  // namespace

void deleteDevice(DeviceStore& store, const DeviceServices& services, const QUuid& id)
{
    forget(services, id);
    store.remove(id);
}

void deleteRows(DeviceStore& store, const DeviceServices& services, QList<qsizetype> positions)
{
    // Sorting and dropping duplicates means a repeated position is forgotten once and ids are
    // gathered in ascending order; for example, {3, 1, 3} becomes {1, 3}.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    QList<QUuid> ids;
    for (qsizetype position : std::as_const(positions)) {
        // Positions outside the current list are skipped without error.
        if (position < 0 || position >= store.devices().size())
            continue;
        // Ids are collected while the list is still unchanged and removed in a second pass,
        // because removing by position would shift every later position onto the wrong device.
        ids << store.devices()[position].id;
        forget(services, ids.last());
    }
    for (const QUuid& id : std::as_const(ids))
        store.remove(id);
}

void reprobe(DeviceStore& store, const DeviceServices& services, const CameraDevice& device)
{
    // The store is the context: the probe outlives the menu and the sidebar, not the window.
    services.reprobe(device, &store, [&store, services, id = device.id] {
        // The device is looked up again by id when the probe finishes, because it may have been
        // deleted, disabled or edited meanwhile; the restart uses the current record, not the
        // captured one. The services bundle is captured by value so it outlives the caller's copy.
        const QList<CameraDevice>& devices = store.devices();
        const auto current = std::find_if(devices.begin(), devices.end(), [&](const CameraDevice& d) { return d.id == id; });
        if (current == devices.end() || !current->enabled)
            return;
        services.stopEvents(id);
        services.startEvents(*current);
    });
}

}  // namespace DeviceActions
