#pragma once

#include "Core/CameraDevice.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

// Keeps one event-subscription loop per enabled ONVIF camera. GUI thread only.
class EventMonitor : public QObject {
    Q_OBJECT

public:
    struct SubscriptionState {
        enum class Phase { Idle, Probing, Subscribing, Active, Unsupported, Failed };
        Phase phase = Phase::Idle;
        QString detail;
        int received = 0;
        QDateTime lastReceivedAt;
        int reconnects = 0;

        static QString phaseLabel(Phase phase);  // "未启动", "检测能力", …
        friend bool operator==(const SubscriptionState&, const SubscriptionState&) = default;
    };

    static EventMonitor& shared();

    const QHash<QUuid, SubscriptionState>& states() const { return m_states; }
    // Devices that currently have a subscription loop.
    const QSet<QUuid>& subscribedDevices() const { return m_loops; }

    // Aligns the loops with the enabled ONVIF devices of the list.
    void sync(const QList<CameraDevice>& devices);
    void start(const CameraDevice& device);
    void stop(const QUuid& deviceID);
    void stopAll();

signals:
    void statesChanged();

private:
    EventMonitor() = default;
    static bool qualifies(const CameraDevice& device);

    QHash<QUuid, SubscriptionState> m_states;
    QSet<QUuid> m_loops;
};
