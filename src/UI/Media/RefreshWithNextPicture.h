#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class FrameSlot;

// Runs a screen's refresh for a position report together with the next picture, so
// both land in one paint pass (one put of the window to the screen) instead of the
// report making a pass of its own. While no pictures flow (paused, scrubbing, a
// stalled clip) the refresh runs at once or, for a stall, a moment later. GUI thread only.
class RefreshWithNextPicture : public QObject {
    Q_OBJECT

public:
    RefreshWithNextPicture(FrameSlot* pictures, std::function<bool()> picturesFlow, std::function<void()> refresh,
                           QObject* parent);

    void request();
    // How long a report waits for a picture before it is painted on its own.
    void setStallInterval(std::chrono::milliseconds interval) { m_stallTimer.setInterval(interval); }

private:
    void run();

    std::function<bool()> m_picturesFlow;
    std::function<void()> m_refresh;
    QTimer m_stallTimer;
    bool m_pending = false;
};
