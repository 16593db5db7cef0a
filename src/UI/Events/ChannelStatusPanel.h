#pragma once

#include "Core/CameraDevice.h"

#include <QFrame>
#include <QHash>
#include <QUuid>

class CapabilityStore;
class ChannelRow;
class EventMonitor;
class QLabel;
class QVBoxLayout;

// How every ONVIF device's event subscription stands: phase, counters, detail, the
// topics it declared, and "重订阅" per device or for all. Each device keeps its row across
// changes of the device list, the monitor's states or the capability cache; a change
// rewrites the row's texts in place.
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

    EventMonitor& m_monitor;
    CapabilityStore& m_capabilities;
    QList<CameraDevice> m_devices;
    QVBoxLayout* m_rows;
    QLabel* m_none;
    QHash<QUuid, ChannelRow*> m_rowByDevice;
};
