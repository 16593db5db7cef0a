#pragma once

#include "Core/CameraDevice.h"
#include "Events/EventClient.h"
#include "Events/LivePullPoints.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

class CapabilityStore;
class EventStore;
class EventSubscriptionLoop;

// Keeps one event-subscription loop per enabled ONVIF camera and publishes how each
// stands. A loop's results are dropped once it is stopped, so a stopped loop never
// writes device state. GUI thread only.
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

    // How long stopAll waits for its Unsubscribe answers.
    static constexpr int kStopAllWaitMs = 1000;

    static EventMonitor& shared();

    // timeScale shortens every wait of the loops (pull spacing, renewal age, pauses) for
    // tests; request time-outs stay as they are.
    EventMonitor(EventStore& store, CapabilityStore& capabilities, double timeScale = 1.0,
                 QObject* parent = nullptr);
    ~EventMonitor() override;

    const QHash<QUuid, SubscriptionState>& states() const { return m_states; }
    // Devices that have a loop, including loops that have ended (no event service).
    QSet<QUuid> subscribedDevices() const;

    // Aligns the loops with the enabled ONVIF devices of the list; a loop whose device
    // changed its ONVIF address or credentials starts anew.
    void sync(const QList<CameraDevice>& devices);
    void start(const CameraDevice& device);
    void stop(const QUuid& deviceID);
    // Stops every loop, then waits up to kStopAllWaitMs for the Unsubscribe answers.
    void stopAll();

    // Requests still owed an answer before quitting (Unsubscribes, subscribes of stopped loops).
    int outstandingRequests() const { return m_outstanding; }

signals:
    void statesChanged();
    // outstandingRequests() reached zero.
    void requestsSettled();

private:
    friend class EventSubscriptionLoop;

    static bool wanted(const CameraDevice& device);
    void removeLoop(const QUuid& deviceID, bool unsubscribeFromLoop);

    // For the loops: state writes through the default-entry rule, and requests the
    // monitor keeps count of until they are answered.
    void updateState(const QUuid& deviceID, const std::function<void(SubscriptionState&)>& change);
    // Gives a pull point back and drops the device's record of it.
    void unsubscribeDetached(const QUuid& deviceID, const EventClient& client, const QUrl& consumer,
                             std::function<void()> done = {});
    LivePullPoints& pullPoints() { return m_pullPoints; }
    // How the device's subscription manager takes Renew and Unsubscribe, kept while the monitor lives.
    std::shared_ptr<EventClient::ManagerForm> managerForm(const QUuid& deviceID);
    void beginOutstanding() { ++m_outstanding; }
    void endOutstanding();

    EventStore& m_store;
    CapabilityStore& m_capabilities;
    double m_timeScale;
    QHash<QUuid, SubscriptionState> m_states;
    QHash<QUuid, QPointer<EventSubscriptionLoop>> m_loops;
    QHash<QUuid, std::shared_ptr<EventClient::ManagerForm>> m_managerForms;
    LivePullPoints m_pullPoints;
    int m_outstanding = 0;
};
