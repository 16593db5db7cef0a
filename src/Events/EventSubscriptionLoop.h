#pragma once

#include "Core/CameraDevice.h"
#include "Events/EventClient.h"
#include "Events/EventMonitor.h"
#include "Onvif/OnvifCapabilities.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

class CapabilityStore;
class EventStore;

// The subscription loop of one camera: capabilities, subscribe, pull, renew, and a new
// subscription after a pause when anything fails. Every step first checks that the loop
// has not been cancelled, so a stopped loop changes nothing.
class EventSubscriptionLoop : public QObject {
    Q_OBJECT

public:
    static constexpr int kPullSpacingSeconds = 1;
    static constexpr int kRenewAfterSeconds = 240;
    static constexpr int kFirstPauseSeconds = 2;
    static constexpr int kMaxPauseSeconds = 30;
    static constexpr int kMessageLimit = 50;

    struct Consumer {
        QUrl url;
        EventClient client;
    };

    EventSubscriptionLoop(EventMonitor& monitor, EventStore& store, CapabilityStore& capabilities,
                          CameraDevice device, double timeScale);

    const CameraDevice& device() const { return m_device; }
    bool isCancelled() const { return m_cancelled; }

    void run();
    // Ends the loop and hands over its pull point, if it holds one. The held pull or
    // renewal is aborted; a subscribe request in flight is left to finish so that a
    // late grant is unsubscribed at once. The loop deletes itself.
    std::optional<Consumer> cancel();
    // Ends the loop and unsubscribes its pull point itself, logging "<name> 已退订".
    void cancelAndUnsubscribe();

private:
    enum class Failure { Capabilities, Subscribe, Interruption };

    void checkCapabilities();
    void capabilitiesKnown(const std::optional<OnvifCapabilities>& record);
    void giveBackLeftPullPoint();
    void subscribe();
    void subscribed(SOAPClient::Result<QUrl> result);
    QString activeDetail() const;
    void pull();
    void pulled(SOAPClient::Result<EventClient::PullAnswer> result);
    void renewed(SOAPClient::Result<SOAPClient::Done> result);
    void fail(Failure failure, const QString& message);
    int ingest(const EventClient::PullAnswer& answer);

    void setState(const std::function<void(EventMonitor::SubscriptionState&)>& change);
    void after(double seconds, std::function<void()> step);
    qint64 scaledMs(double seconds) const;
    QString name() const { return m_device.displayName(); }

    EventMonitor& m_monitor;
    EventStore& m_store;
    CapabilityStore& m_capabilities;
    const CameraDevice m_device;
    const double m_timeScale;

    std::optional<EventClient> m_client;
    std::optional<Consumer> m_consumer;
    QString m_activeDetail;  // the detail shown while subscribed
    SOAPClient::Exchange m_exchange;  // the pull or renewal under way
    bool m_subscribeInFlight = false;
    bool m_cancelled = false;
    QMetaObject::Connection m_probeWait;

    QTimer m_wait;
    std::function<void()> m_afterWait;
    QElapsedTimer m_renewClock;
    QElapsedTimer m_pullClock;
    int m_pauseSeconds = kFirstPauseSeconds;
    int m_attempt = 1;
};
