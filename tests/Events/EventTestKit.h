/*
 * Helpers for event-monitor tests built on the shared log, a fake ONVIF camera and a throwaway
 * data folder. LogProbe records the ids of every log entry present when it is made, and later
 * reports only newer entries of its category. Rig owns an EventStore, a CapabilityStore and an
 * EventMonitor, and copies each distinct state of the one device it watches into history as
 * statesChanged fires, so tests can check the exact sequence of phases. requestsOf and
 * requestFields narrow the fake camera's request log to one operation.
 */
#pragma once

#include "Onvif/OnvifFakeCamera.h"
#include "support/LogProbe.h"
#include "support/TestSupport.h"

#include "Core/CameraDevice.h"
#include "Events/EventMonitor.h"
#include "Events/EventStore.h"
#include "Log/LogCenter.h"
#include "Onvif/CapabilityStore.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace eventtest {

// The messages logged under "事件" since the probe was made.
class LogProbe {
public:
    // settle() runs before this snapshot and again before every read in messages(), so both look
    // at the log after the same step; whatever is present now is treated as old.
    explicit LogProbe(QString category = QStringLiteral("事件"))
        : m_category(std::move(category))
    {
        settle();
        for (const LogEntry& entry : LogCenter::shared().entries())
            m_seen.insert(entry.id);
    }

    // Keeps entries whose category matches exactly and whose id was not in the snapshot, in the
    // order entries() returns them, repeats included; an empty list means nothing new.
    QStringList messages() const
    {
        settle();
        QStringList found;
        for (const LogEntry& entry : LogCenter::shared().entries()) {
            if (entry.category == m_category && !m_seen.contains(entry.id))
                found << entry.message;
        }
        return found;
    }

    bool contains(const QString& message) const { return messages().contains(message); }
    // Polls contains(), which re-reads the whole log each time, and returns waitUntil's result;
    // the default gives the monitor 20 seconds.
    bool waitFor(const QString& message, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const
    {
        return vtltest::waitUntil([&] { return contains(message); }, timeout);
    }

private:
    static void settle() { logwatch::settle(); }

    QString m_category;
    // Ids present at construction; an entry with one of these ids is never reported, even if its
    // category matches.
    QSet<QUuid> m_seen;
};

// Every call makes a new random id, so two devices built from the same URL are still distinct to
// the monitor; credentials default to empty and the device is always enabled.
inline CameraDevice onvifDevice(const QUrl& deviceURL, const QString& name, const QString& user = {},
                                const QString& password = {})
{
    CameraDevice device;
    device.id = QUuid::createUuid();
    device.name = name;
    device.protocolType = CameraDevice::ProtocolType::Onvif;
    device.onvifURL = deviceURL.toString();
    device.username = user;
    device.password = password;
    device.enabled = true;
    return device;
}

// An event store, capability cache and monitor on a temporary data folder, the
// monitor's waits shortened by timeScale.
struct Rig {
    // Declared first, so the temporary folder outlives the store and monitor that write files into
    // it.
    vtltest::TempDataDir data;
    std::unique_ptr<CapabilityStore> capabilities = std::make_unique<CapabilityStore>();
    std::unique_ptr<EventStore> store;
    std::unique_ptr<EventMonitor> monitor;
    QList<EventMonitor::SubscriptionState> history;  // every state of `watched`, in order
    QUuid watched;

    // Both data files sit in the temporary folder, and playSound is a no-op so events stored
    // during tests make no sound.
    explicit Rig(double timeScale)
    {
        EventStore::Options options;
        options.filePath = data.path() + QStringLiteral("/events.json");
        options.settingsFile = data.path() + QStringLiteral("/settings.ini");
        options.playSound = [] {};
        store = std::make_unique<EventStore>(options);
        // The monitor holds references to *store and *capabilities, which is why the destructor
        // releases it before the store.
        monitor = std::make_unique<EventMonitor>(*store, *capabilities, timeScale);
        // Records watched's state only when it differs from the last one recorded: repeated
        // identical signals add nothing, but a state can return later, as in A, B, A.
        QObject::connect(monitor.get(), &EventMonitor::statesChanged, [this] {
            const auto found = monitor->states().constFind(watched);
            if (found != monitor->states().constEnd() && (history.isEmpty() || history.back() != *found))
                history << *found;
        });
    }

    ~Rig()
    {
        monitor.reset();
        store.reset();
    }

    // A new ONVIF device of the camera, watched and started.
    CameraDevice startWatched(const QUrl& deviceURL, const QString& name)
    {
        const CameraDevice device = onvifDevice(deviceURL, name);
        watched = device.id;
        monitor->start(device);
        return device;
    }

    // Returns a default-constructed state for an id the monitor does not know.
    EventMonitor::SubscriptionState state(const QUuid& id) const { return monitor->states().value(id); }

    bool waitForPhase(const QUuid& id, EventMonitor::SubscriptionState::Phase phase,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        // Re-reads the phase on each poll, so it passes even if the phase was reached and then
        // left between polls only when caught on one of them.
        return vtltest::waitUntil([&] { return monitor->states().value(id).phase == phase; }, timeout);
    }

    // One "label|detail" string per recorded state, in the order they were recorded.
    QStringList details() const
    {
        QStringList out;
        for (const auto& s : history)
            out << EventMonitor::SubscriptionState::phaseLabel(s.phase) + '|' + s.detail;
        return out;
    }
};

// The requests the fake logged for one operation.
inline QList<OnvifFakeCamera::Request> requestsOf(const OnvifFakeCamera& camera, const QString& op)
{
    QList<OnvifFakeCamera::Request> out;
    for (const OnvifFakeCamera::Request& r : camera.requests()) {
        if (r.op == op)
            out << r;
    }
    return out;
}

// One field of those requests, in order: &OnvifFakeCamera::Request::path, ::action, …
inline QStringList requestFields(const OnvifFakeCamera& camera, const QString& op,
                                 QString OnvifFakeCamera::Request::*field)
{
    // field is a member pointer; with &OnvifFakeCamera::Request::path this yields the path of each
    // matching request, in the fake's order.
    QStringList out;
    for (const OnvifFakeCamera::Request& r : requestsOf(camera, op))
        out << r.*field;
    return out;
}

}  // namespace eventtest
