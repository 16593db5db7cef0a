#include "Events/EventStore.h"

EventStore& EventStore::shared()
{
    static EventStore* instance = new EventStore;  // lives as long as the process
    return *instance;
}

void EventStore::setAlertEvent(const std::optional<CameraEvent>& event)
{
    if (m_alertEvent == event)
        return;
    m_alertEvent = event;
    emit alertEventChanged();
}

void EventStore::purge(const QUuid& deviceID)
{
    const qsizetype removed =
        m_events.removeIf([&](const CameraEvent& event) { return event.deviceID == deviceID; });
    if (removed > 0)
        emit eventsChanged();
}
