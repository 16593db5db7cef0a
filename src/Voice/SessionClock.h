#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Pending delayed work; destroying the handle cancels it (also from inside the work).
class ScheduledWork {
public:
    explicit ScheduledWork(std::shared_ptr<bool> alive)
        : m_alive(std::move(alive))
    {
    }
    ~ScheduledWork() { *m_alive = false; }
    ScheduledWork(const ScheduledWork&) = delete;
    ScheduledWork& operator=(const ScheduledWork&) = delete;

private:
    std::shared_ptr<bool> m_alive;
};

// Time and delayed work of the voice session, in seconds. Tests drive their own clock,
// so the session's limits never depend on machine speed.
class SessionClock {
public:
    virtual ~SessionClock() = default;
    virtual double now() const = 0;
    // Runs `work` on the GUI thread `seconds` from now unless the handle is gone by then.
    virtual std::unique_ptr<ScheduledWork> after(double seconds, std::function<void()> work) = 0;
};

// The steady clock and GUI-thread timers.
class SteadySessionClock : public QObject, public SessionClock {
public:
    double now() const override;
    std::unique_ptr<ScheduledWork> after(double seconds, std::function<void()> work) override;
};
