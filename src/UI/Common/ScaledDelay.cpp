/*
 * Scales the interval, rounds it to whole milliseconds and starts a single-shot timer bound to
 * owner; for example, 200 ms at scale 0.5 waits 100 ms.
 */
#include "UI/Common/ScaledDelay.h"

#include <QTimer>

#include <cmath>

void afterScaled(QObject* owner, double scale, std::chrono::milliseconds interval, std::function<void()> then)
{
    const auto scaled = std::chrono::milliseconds(std::llround(static_cast<double>(interval.count()) * scale));
    QTimer::singleShot(scaled, owner, std::move(then));
}
