#pragma once

#include "Events/EventTestKit.h"
#include "support/TestSupport.h"
#include "support/UiFixtures.h"

#include "Devices/DeviceStore.h"
#include "UI/Events/EventListView.h"

#include <QTemporaryDir>

#include <memory>

namespace eventscreen {

// The event list over a real event store, monitor and capability cache and a device
// store on a temporary folder, with the two opening callbacks recorded.
struct Screen {
    QTemporaryDir dir;
    eventtest::Rig rig{0.02};
    std::unique_ptr<DeviceStore> devices{uitest::makeStore(dir)};
    QList<std::pair<CameraDevice, QDateTime>> openedMoments;
    QList<CameraDevice> openedDevices;
    std::unique_ptr<EventListView> view;

    Screen()
    {
        view = std::make_unique<EventListView>(
            devices.get(), *rig.store, *rig.monitor, *rig.capabilities,
            [this](const CameraDevice& device, const QDateTime& time) { openedMoments.append({device, time}); },
            [this](const CameraDevice& device) { openedDevices.append(device); });
        view->resize(900, 600);
    }

    ~Screen()
    {
        view.reset();
        rig.monitor->stopAll();
    }

    CameraDevice add(const QString& name, CameraDevice::ProtocolType protocol = CameraDevice::ProtocolType::Onvif,
                     bool enabled = true)
    {
        CameraDevice device = uitest::makeDevice(name, protocol);
        device.enabled = enabled;
        devices->add(device);
        return device;
    }

    CameraEvent offer(const CameraDevice& device, const QString& topic, bool active = true,
                      QMap<QString, QString> details = {})
    {
        rig.store->ingest(device.id, device.displayName(), topic, active, false,
                          QDateTime(QDate(2024, 3, 3), QTime(7, 5, 9)), details);
        return rig.store->events().front();
    }

    QStringList rowTopics() const
    {
        QStringList topics;
        for (const CameraEvent& event : view->model()->rows())
            topics << event.topic;
        return topics;
    }
};

}  // namespace eventscreen
