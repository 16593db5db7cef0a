#pragma once

#include "Events/EventModels.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <optional>

// The process-wide camera-event history and the alert the banner shows. GUI thread only.
class EventStore : public QObject {
    Q_OBJECT

public:
    static constexpr int kHistoryLimit = 1000;

    static EventStore& shared();

    const QList<CameraEvent>& events() const { return m_events; }  // newest first
    bool muted() const { return m_muted; }
    const std::optional<CameraEvent>& alertEvent() const { return m_alertEvent; }

    // The store raises an alert by setting it; the main window clears it.
    void setAlertEvent(const std::optional<CameraEvent>& event);

    // Forgets every event of one device.
    void purge(const QUuid& deviceID);

signals:
    void eventsChanged();
    void mutedChanged(bool muted);
    void alertEventChanged();

private:
    EventStore() = default;

    QList<CameraEvent> m_events;
    bool m_muted = false;
    std::optional<CameraEvent> m_alertEvent;
};
