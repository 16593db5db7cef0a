#pragma once

#include "Events/EventModels.h"

#include <QFrame>

#include <functional>

// The floating card of one camera alert: camera, kind and time, "查看" and close.
class EventBannerView : public QFrame {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 380;

    EventBannerView(const CameraEvent& event, std::function<void()> onOpen, std::function<void()> onDismiss,
                    QWidget* parent = nullptr);

    const CameraEvent& event() const { return m_event; }
    // deviceName + " · " + the kind's label.
    static QString titleText(const CameraEvent& event);
    // "MM-dd HH:mm:ss" in local time.
    static QString timeText(const CameraEvent& event);

private:
    CameraEvent m_event;
};
