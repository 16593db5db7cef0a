/*
 * Drives one device's event subscription as a chain of asynchronous steps on the GUI thread. The
 * steps are: capability check, giving back a pull point left from an earlier run, creating a
 * subscription, then a pull loop that renews when due and offers each notification to the
 * EventStore. Each callback starts the next step. Failures go through fail(), which waits out a
 * pause and restarts at the capability check or at subscribe. cancel() sets m_cancelled, which
 * every callback checks, and the loop then deletes itself. Deletion happens at once via
 * deleteLater, or only when an outstanding subscribe answer arrives.
 */
#include "Events/EventSubscriptionLoop.h"

#include "Events/EventStore.h"
#include "Log/LogCenter.h"
#include "Onvif/CameraClock.h"
#include "Onvif/CapabilityStore.h"

#include <algorithm>

namespace {

using Phase = EventMonitor::SubscriptionState::Phase;
using State = EventMonitor::SubscriptionState;

const QString kCategory = QStringLiteral("事件");
// Termination time asked for on create and on each renew: an ISO 8601 duration of 600 seconds.
const QString kTermination = QStringLiteral("PT600S");
// How long the camera may hold each PullMessages open waiting for messages: 10 seconds.
const QString kPullHold = QStringLiteral("PT10S");

}  // namespace

// Parented to the monitor. timeScale multiplies every wait through scaledMs().
EventSubscriptionLoop::EventSubscriptionLoop(EventMonitor& monitor, EventStore& store, CapabilityStore& capabilities,
                                             CameraDevice device, double timeScale)
    : QObject(&monitor)
    , m_monitor(monitor)
    , m_store(store)
    , m_capabilities(capabilities)
    , m_device(std::move(device))
    , m_timeScale(timeScale)
{
    m_wait.setSingleShot(true);
    m_wait.setTimerType(Qt::PreciseTimer);
    // One single-shot timer serves both the pull spacing and the retry pause. m_afterWait holds
    // the single pending step.
    connect(&m_wait, &QTimer::timeout, this, [this] {
        if (m_cancelled || !m_afterWait)
            return;
        // The step is moved out before it is called. A step that schedules another one, such as
        // pull(), can then set m_afterWait without destroying the function still running.
        std::exchange(m_afterWait, {})();
    });
}

qint64 EventSubscriptionLoop::scaledMs(double seconds) const
{
    // Example: 1.5 s at timeScale 1 gives 1500 ms; at 0.01 it gives 15 ms.
    return static_cast<qint64>(seconds * 1000.0 * m_timeScale);
}

void EventSubscriptionLoop::after(double seconds, std::function<void()> step)
{
    m_afterWait = std::move(step);
    // A negative delay is clamped to 0. A second call to after() replaces the pending step and
    // restarts the timer.
    m_wait.start(static_cast<int>(std::max<qint64>(0, scaledMs(seconds))));
}

void EventSubscriptionLoop::setState(const std::function<void(State&)>& change)
{
    // After cancel, callbacks that still run no longer reach the monitor's state.
    if (!m_cancelled)
        m_monitor.updateState(m_device.id, change);
}

void EventSubscriptionLoop::run()
{
    checkCapabilities();
}

void EventSubscriptionLoop::checkCapabilities()
{
    // A probe of this device already under way would only hand back the old entry.
    if (m_capabilities.probing().contains(m_device.id)) {
        // Each probingChanged is ignored while the device is still probing. m_probeWait is kept so
        // cancel() can disconnect it.
        m_probeWait = connect(&m_capabilities, &CapabilityStore::probingChanged, this, [this] {
            if (m_capabilities.probing().contains(m_device.id))
                return;
            disconnect(m_probeWait);
            checkCapabilities();
        });
        return;
    }
    // The answer is ignored after cancel.
    m_capabilities.ensure(m_device, false, this, [this](std::optional<OnvifCapabilities> record) {
        if (!m_cancelled)
            capabilitiesKnown(record);
    });
}

void EventSubscriptionLoop::capabilitiesKnown(const std::optional<OnvifCapabilities>& record)
{
    // No record at all is final: Unsupported, with no retry.
    if (!record) {
        setState([](State& s) {
            s.phase = Phase::Unsupported;
            s.detail = QStringLiteral("没有可用的 ONVIF 地址");
        });
        return;
    }
    const std::optional<QString> address = record->eventsServiceURL();
    const QUrl url(address.value_or(QString()), QUrl::StrictMode);
    // The events address must be present, valid in strict mode and have a host. m_client is
    // re-created on every successful check.
    if (address && url.isValid() && !url.host().isEmpty()) {
        m_client.emplace(url, m_device.username, m_device.password, m_monitor.managerForm(m_device.id));
        giveBackLeftPullPoint();
        return;
    }
    // A probe that failed (camera off, wrong password) says nothing about events: try again.
    if (!record->error.isEmpty()) {
        // Retries of this kind restart at the capability check.
        fail(Failure::Capabilities, record->error);
        return;
    }
    // A record with no events service and no error is final.
    setState([](State& s) {
        s.phase = Phase::Unsupported;
        s.detail = QStringLiteral("设备未提供事件服务");
    });
    LogCenter::shared().warn(kCategory, name() + QStringLiteral(" 不支持事件订阅：") + record->summary());
}

void EventSubscriptionLoop::giveBackLeftPullPoint()
{
    // A pull point remembered by subscribed() in an earlier run.
    const std::optional<QUrl> left = m_monitor.pullPoints().address(m_device.id);
    if (!left) {
        subscribe();
        return;
    }
    LogCenter::shared().info(kCategory, name() + QStringLiteral(" 退订上次运行留下的订阅 → ") + left->host()
                                            + QStringLiteral("：") + left->path());
    // QPointer guards against the loop being deleted before the unsubscribe answer arrives.
    m_monitor.unsubscribeDetached(m_device.id, *m_client, *left, [self = QPointer(this)] {
        if (self && !self->m_cancelled)
            self->subscribe();
    });
}

void EventSubscriptionLoop::subscribe()
{
    // Attempt 1 shows the first-subscribe text; attempt 3 shows reconnect number 2.
    const QString detail = m_attempt == 1 ? QStringLiteral("建立订阅…")
                                          : QStringLiteral("第 %1 次重连…").arg(m_attempt - 1);
    setState([&](State& s) {
        s.phase = Phase::Subscribing;
        s.detail = detail;
    });
    // Tells cancel() that an answer is still coming, so subscribed() must do the cleanup.
    m_subscribeInFlight = true;
    m_client->createSubscription(kTermination, [self = QPointer(this)](SOAPClient::Result<QUrl> result) {
        if (self)
            self->subscribed(std::move(result));
    });
}

void EventSubscriptionLoop::subscribed(SOAPClient::Result<QUrl> result)
{
    m_subscribeInFlight = false;
    if (m_cancelled) {
        // Granted after the stop: nobody will pull it, so it is given back at once.
        if (result.ok())
            m_monitor.unsubscribeDetached(m_device.id, *m_client, result.value());
        // Settles the beginOutstanding() that cancel() made.
        m_monitor.endOutstanding();
        deleteLater();
        return;
    }
    if (!result.ok()) {
        fail(Failure::Subscribe, result.errorMessage());
        return;
    }
    const QUrl address = result.value();
    // Pairs the pull point with the client that created it, so it can be unsubscribed through that
    // client later.
    m_consumer = Consumer{address, *m_client};
    m_monitor.pullPoints().remember(m_device.id, address);
    LogCenter::shared().info(kCategory, name() + QStringLiteral(" 事件订阅建立 → ") + address.host()
                                            + QStringLiteral("：") + address.path());
    // The renew clock counts from the grant. The pull clock is invalidated so the first pull goes
    // out at once.
    m_renewClock.start();
    m_pullClock.invalidate();
    m_activeDetail = activeDetail();
    setState([&](State& s) {
        s.phase = Phase::Active;
        s.detail = m_activeDetail;
    });
    pull();
}

QString EventSubscriptionLoop::activeDetail() const
{
    // A camera clock far off is worth knowing: its own recordings and overlay are as far off.
    const QString clockNotice = CameraClock::noticeFor(m_client->serviceURL());
    // Needs m_consumer to be set.
    return QStringLiteral("订阅地址 ") + m_consumer->url.host()
        + (clockNotice.isEmpty() ? QString() : QStringLiteral("；") + clockNotice);
}

void EventSubscriptionLoop::pull()
{
    if (m_cancelled)
        return;
    const qint64 spacing = scaledMs(kPullSpacingSeconds);
    // Spacing is measured between pull starts. Example: with a spacing of 1000 ms and the last
    // pull started 300 ms ago, the next waits 700 ms.
    if (m_pullClock.isValid() && m_pullClock.elapsed() < spacing) {
        m_afterWait = [this] { pull(); };
        m_wait.start(static_cast<int>(spacing - m_pullClock.elapsed()));
        return;
    }
    m_pullClock.start();
    // Kept so cancel() can abort it.
    m_exchange = m_client->pullMessages(m_consumer->url, kPullHold, kMessageLimit,
                                        [self = QPointer(this)](SOAPClient::Result<EventClient::PullAnswer> result) {
                                            if (self && !self->m_cancelled)
                                                self->pulled(std::move(result));
                                        });
}

void EventSubscriptionLoop::pulled(SOAPClient::Result<EventClient::PullAnswer> result)
{
    // Cleared first: the exchange is finished and must not be aborted later.
    m_exchange = {};
    if (!result.ok()) {
        fail(Failure::Interruption, result.errorMessage());
        return;
    }
    // The camera's clock may have moved while subscribed.
    if (const QString detail = activeDetail(); detail != m_activeDetail) {
        m_activeDetail = detail;
        setState([&](State& s) { s.detail = detail; });
    }
    const QList<EventNotification>& notifications = result.value().notifications;
    // The state's counters change only when the answer carried notifications.
    if (!notifications.isEmpty()) {
        const int recorded = ingest(result.value());
        setState([&](State& s) {
            s.received += recorded;
            s.lastReceivedAt = QDateTime::currentDateTime();
        });
        LogCenter::shared().debug(kCategory, name() + QStringLiteral(" 拉取到 %1 条通知，记录 %2 条")
                                                          .arg(notifications.size())
                                                          .arg(recorded));
    }
    // When renewal is due it replaces this round's pull, and renewed() resumes pulling.
    if (m_renewClock.elapsed() > scaledMs(kRenewAfterSeconds)) {
        m_exchange = m_client->renew(m_consumer->url, kTermination,
                                     [self = QPointer(this)](SOAPClient::Result<SOAPClient::Done> result) {
                                         if (self && !self->m_cancelled)
                                             self->renewed(std::move(result));
                                     });
        return;
    }
    pull();
}

void EventSubscriptionLoop::renewed(SOAPClient::Result<SOAPClient::Done> result)
{
    m_exchange = {};
    if (!result.ok()) {
        fail(Failure::Interruption, result.errorMessage());
        return;
    }
    // The next renewal counts from this one.
    m_renewClock.start();
    LogCenter::shared().debug(kCategory, name() + QStringLiteral(" 事件订阅已续订"));
    pull();
}

int EventSubscriptionLoop::ingest(const EventClient::PullAnswer& answer)
{
    int recorded = 0;
    for (const EventNotification& n : answer.notifications) {
        // Initialized messages only seed the store's state and never make an event.
        const bool initialized = n.operation.compare(QLatin1StringView("Initialized"), Qt::CaseInsensitive) == 0;
        // Recorded on our clock, which the list, the banner and the recordings go by; placed
        // by the clock of the answer it came in, as the camera's may have moved while the pull waited.
        const QDateTime time = n.utcTime ? CameraClock::toOurTime(m_consumer->url, *n.utcTime, answer.clock)
                                         : QDateTime::currentDateTime();
        // A missing value counts as active. Only notifications the store turned into events are
        // counted.
        if (m_store.ingest(m_device.id, name(), n.topic, n.value.value_or(true), initialized, time, n.data))
            ++recorded;
    }
    return recorded;
}

void EventSubscriptionLoop::fail(Failure failure, const QString& message)
{
    // An interruption always waits the first pause. The other failures wait the current pause.
    // After each wait the stored pause becomes double the one used, capped at kMaxPauseSeconds, so
    // an interruption is followed by twice the first pause.
    const int pause = failure == Failure::Interruption ? kFirstPauseSeconds : m_pauseSeconds;
    // The broken pull point would otherwise hold one of the camera's few subscription
    // slots until it lapses.
    if (failure == Failure::Interruption && m_consumer)
        m_monitor.unsubscribeDetached(m_device.id, m_consumer->client, m_consumer->url);
    // Every failure drops the consumer.
    m_consumer.reset();
    setState([&](State& s) {
        s.phase = Phase::Failed;
        s.detail = message;
        s.reconnects += 1;
    });
    LogCenter::shared().warn(kCategory, name() + QStringLiteral(" 事件订阅中断：") + message + QStringLiteral("；")
                                            + QString::number(pause) + QStringLiteral("s 后重连"));
    // Capturing this is enough here: m_wait belongs to the loop, and its timeout handler skips
    // steps once cancelled.
    after(pause, [this, failure, pause] {
        m_pauseSeconds = std::min(pause * 2, kMaxPauseSeconds);
        ++m_attempt;
        // A capability failure goes back through Probing. Other failures re-subscribe with the
        // existing client.
        if (failure == Failure::Capabilities) {
            setState([&](State& s) {
                s.phase = Phase::Probing;
                s.detail = QStringLiteral("第 %1 次重连…").arg(m_attempt - 1);
            });
            checkCapabilities();
            return;
        }
        subscribe();
    });
}

// Returns the live pull point so the caller can give it back. A second call returns none.
std::optional<EventSubscriptionLoop::Consumer> EventSubscriptionLoop::cancel()
{
    if (m_cancelled)
        return std::nullopt;
    m_cancelled = true;
    m_wait.stop();
    m_afterWait = {};
    disconnect(m_probeWait);
    // Aborts any pull or renew in flight and empties m_exchange.
    std::exchange(m_exchange, {}).abort();
    std::optional<Consumer> consumer = std::exchange(m_consumer, std::nullopt);
    // Deleting now would drop the subscribe answer, which may grant a pull point that must be
    // given back.
    if (m_subscribeInFlight)
        m_monitor.beginOutstanding();  // subscribed() settles it and deletes the loop
    else
        deleteLater();
    return consumer;
}

void EventSubscriptionLoop::cancelAndUnsubscribe()
{
    // The name is copied first because the loop may be gone by the time the unsubscribe finishes.
    const QString deviceName = name();
    if (std::optional<Consumer> consumer = cancel()) {
        m_monitor.unsubscribeDetached(m_device.id, consumer->client, consumer->url, [deviceName] {
            LogCenter::shared().debug(kCategory, deviceName + QStringLiteral(" 已退订"));
        });
    }
}
