/*
 * Tracks whether a store's writes are failing and drives a single-shot timer that calls the retry
 * callback until a write lands.
 */
#include "Log/WriteRetry.h"

#include "Log/LogCenter.h"

#include <utility>

WriteRetry::WriteRetry(QString category, QString recoveredLine, std::function<void()> retry, int intervalMs)
    : m_category(std::move(category)), m_recoveredLine(std::move(recoveredLine))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    // The connection's context is the member timer, so the callback stops being called once this
    // object is destroyed.
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(retry));
}

bool WriteRetry::record(bool landed)
{
    if (!landed) {
        m_failing = true;
        // Restarting the single-shot timer pushes the retry one full interval past the latest
        // failure.
        m_timer.start();
        return false;
    }
    // std::exchange clears the streak and reports whether one was on, so the recovery line is
    // logged only once.
    if (std::exchange(m_failing, false)) {
        m_timer.stop();
        LogCenter::shared().info(m_category, m_recoveredLine);
    }
    return true;
}
