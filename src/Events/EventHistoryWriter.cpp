/*
 * Runs saves on one worker thread that sleeps on m_wake until a history is waiting or the writer
 * is stopping. write only replaces the single waiting slot, so histories handed in during a save
 * collapse into the newest one. flush and flushFor wait on m_settled, which is signalled when a
 * save ends with nothing queued. After m_stopping is set, the worker still saves whatever is
 * waiting before it returns.
 */
#include "Events/EventHistoryWriter.h"

EventHistoryWriter::EventHistoryWriter(Save save)
    : m_save(std::move(save))
    , m_worker([this] { run(); })
{
}

EventHistoryWriter::~EventHistoryWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

void EventHistoryWriter::write(QList<CameraEvent> events)
{
    {
        const std::lock_guard lock(m_mutex);
        m_waiting = std::move(events);
    }
    m_wake.notify_one();
}

void EventHistoryWriter::flush()
{
    std::unique_lock lock(m_mutex);
    m_settled.wait(lock, [this] { return !m_waiting && !m_writing; });
}

bool EventHistoryWriter::flushFor(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_settled.wait_for(lock, limit, [this] { return !m_waiting && !m_writing; });
}

bool EventHistoryWriter::busy() const
{
    const std::lock_guard lock(m_mutex);
    return m_waiting || m_writing;
}

void EventHistoryWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_waiting || m_stopping; });
        if (!m_waiting)
            return;  // stopping, nothing left to land
        const QList<CameraEvent> events = std::move(*m_waiting);
        m_waiting.reset();
        m_writing = true;
        // The lock is released for the save, so write can queue a newer history and busy can
        // answer while the disk works.
        lock.unlock();
        m_save(events);
        lock.lock();
        m_writing = false;
        // When a newer history arrived during the save, waiters are not woken; they are woken only
        // once that one has landed too.
        if (!m_waiting)
            m_settled.notify_all();
    }
}
