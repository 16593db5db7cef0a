#pragma once

#include "Events/EventModels.h"

#include <QList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Writes the event history on a worker thread, so the GUI thread never waits on the disk.
// One write at a time, in the order asked: a history handed in while a write runs replaces
// any history still waiting, so the newest one always lands last. Safe from any thread.
class EventHistoryWriter {
public:
    using Save = std::function<void(const QList<CameraEvent>& events)>;

    explicit EventHistoryWriter(Save save);
    // Lands what is still waiting, then ends the worker.
    ~EventHistoryWriter();

    EventHistoryWriter(const EventHistoryWriter&) = delete;
    EventHistoryWriter& operator=(const EventHistoryWriter&) = delete;

    // Returns at once.
    void write(QList<CameraEvent> events);
    // Blocks until every history handed in has landed: for the quit path only.
    void flush();
    // The same for at most `limit`; false when a write was still waiting or running then.
    bool flushFor(std::chrono::milliseconds limit);
    // A write waits or runs.
    bool busy() const;

private:
    void run();

    Save m_save;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_settled;
    std::optional<QList<CameraEvent>> m_waiting;
    bool m_writing = false;
    bool m_stopping = false;
    std::thread m_worker;  // last: starts once everything above is set up
};
