/*
 * Supplies the real clock: now() reads the steady clock in seconds, and after() runs work once on
 * a precise single-shot timer owned by this object, unless the handle has cleared the shared flag
 * first.
 */
#include "Voice/SessionClock.h"

#include <QTimer>

#include <chrono>
#include <cmath>

double SteadySessionClock::now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<ScheduledWork> SteadySessionClock::after(double seconds, std::function<void()> work)
{
    auto alive = std::make_shared<bool>(true);
    const auto delay = std::chrono::milliseconds(std::llround(seconds * 1000));
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [alive, work = std::move(work)] {
        if (*alive)
            work();
    });
    return std::make_unique<ScheduledWork>(alive);
}
