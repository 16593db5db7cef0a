#pragma once

#include "Core/CameraDevice.h"

#include <QFrame>

class CapabilityStore;
class EventMonitor;
class QVBoxLayout;

// How every ONVIF device's event subscription stands: phase, counters, detail, the
// topics it declared, and "重订阅" per device or for all. Redrawn on every change of the
// device list, the monitor's states or the capability cache.
class ChannelStatusPanel : public QFrame {
    Q_OBJECT

public:
    ChannelStatusPanel(EventMonitor& monitor, CapabilityStore& capabilities, QWidget* parent = nullptr);

    void setDevices(const QList<CameraDevice>& devices);
    void redraw();

    // Stop, then start, at once.
    void resubscribe(const CameraDevice& device);
    void resubscribeAll();

signals:
    void collapseRequested();

private:
    QWidget* channelRow(const CameraDevice& device);

    EventMonitor& m_monitor;
    CapabilityStore& m_capabilities;
    QList<CameraDevice> m_devices;
    QVBoxLayout* m_rows;
};
