/*
 * Watches all input to the application through an event filter on the application object and, for
 * each qualifying event that reaches a window, reads the injected clock, stores the time and emits
 * lastActivityChanged. Events that come within kThrottleMs of the last counted one are dropped
 * entirely. The filter never consumes an event.
 */
#include "UI/Common/MouseActivityMonitor.h"

#include <QApplication>
#include <QMouseEvent>

// An empty clock falls back to the wall clock, so m_lastActivity starts at construction time
// rather than invalid.
MouseActivityMonitor::MouseActivityMonitor(QObject* parent, Clock clock)
    : QObject(parent)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
    , m_lastActivity(m_clock())
{
    qApp->installEventFilter(this);
}

MouseActivityMonitor::~MouseActivityMonitor()
{
    qApp->removeEventFilter(this);
}

bool MouseActivityMonitor::isActivity(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const Qt::MouseButton button = static_cast<const QMouseEvent*>(event)->button();
        // Middle and extra mouse buttons do not count as activity.
        return button == Qt::LeftButton || button == Qt::RightButton;
    }
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

bool MouseActivityMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // Input reaches the window first and then its widgets; count it once, at the window.
    if (!watched->isWindowType() || !isActivity(event))
        return false;
    const QDateTime now = m_clock();
    // An invalid m_lastFire lets the first event through. With 150 ms, events at 0, 100 and 151 ms
    // emit at 0 and 151 only, and m_lastActivity is left at 0 for the one at 100.
    if (!m_lastFire.isValid() || m_lastFire.msecsTo(now) > kThrottleMs) {
        m_lastFire = now;
        m_lastActivity = now;
        emit lastActivityChanged(now);
    }
    return false;
}
