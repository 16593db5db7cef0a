/*
 * Reports real time since construction divided by a scale, and starts Qt timers whose intervals
 * are multiplied by that scale, so both now() and the waits run faster together. QtTimer ties a
 * QTimer to the returned handle. A shared flag records whether its callback is running, which lets
 * the handle be destroyed from inside that callback.
 */
#include "Player/PlayerClock.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

class QtTimer : public PlayerClock::Timer {
public:
    QtTimer(int intervalMs, bool repeating, std::function<void()> callback)
        : m_timer(new QTimer), m_firing(std::make_shared<bool>(false))
    {
        m_timer->setTimerType(intervalMs < 1000 ? Qt::PreciseTimer : Qt::CoarseTimer);
        m_timer->setSingleShot(!repeating);
        m_timer->setInterval(intervalMs);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [firing = m_firing, callback = std::move(callback)] {
            *firing = true;
            callback();  // may destroy the handle, never the QTimer running this
            *firing = false;
        });
        m_timer->start();
    }

    ~QtTimer() override
    {
        m_timer->stop();
        if (*m_firing)
            m_timer->deleteLater();  // its callback is still on the stack
        else
            delete m_timer;
    }

private:
    QTimer* m_timer;
    std::shared_ptr<bool> m_firing;
};

}  // namespace

// A scale of zero or below falls back to 1.0, so now() never divides by it.
ScaledClock::ScaledClock(double scale) : m_scale(scale > 0 ? scale : 1.0), m_origin(std::chrono::steady_clock::now())
{
}

PlayerClock::Seconds ScaledClock::now() const
{
    return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now() - m_origin) / m_scale;
}

std::unique_ptr<PlayerClock::Timer> ScaledClock::start(Seconds interval, bool repeating, std::function<void()> callback)
{
    // Example: 10 s at scale 0.01 gives 100 ms; 0.1 ms at scale 1 rounds to 0 and is raised to 1
    // ms.
    const double ms = std::max(1.0, std::round(interval.count() * m_scale * 1000.0));
    return std::make_unique<QtTimer>(static_cast<int>(ms), repeating, std::move(callback));
}
