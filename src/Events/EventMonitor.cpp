/*
 * Keeps one EventSubscriptionLoop per wanted device, keyed by device ID, together with the
 * per-device SubscriptionState shown to views and one ManagerForm per device. sync stops loops
 * whose device left the list or changed its ONVIF address or credentials, then start creates loops
 * for wanted devices that have none. Stopping removes the loop from the map and cancels it, and
 * its pull point goes back through unsubscribeDetached, which counts the request in m_outstanding
 * until it is answered. stopAll uses that count to wait briefly at quit, then waits for the
 * pull-point record's writes.
 */
#include "Events/EventMonitor.h"

#include "Events/EventStore.h"
#include "Events/EventSubscriptionLoop.h"
#include "Log/LogCenter.h"
#include "Onvif/CapabilityStore.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace {
const QString kCategory = QStringLiteral("事件");
}

QString EventMonitor::SubscriptionState::phaseLabel(Phase phase)
{
    switch (phase) {
    case Phase::Idle: return QStringLiteral("未启动");
    case Phase::Probing: return QStringLiteral("检测能力");
    case Phase::Subscribing: return QStringLiteral("建立订阅");
    case Phase::Active: return QStringLiteral("订阅中");
    case Phase::Unsupported: return QStringLiteral("设备不支持");
    case Phase::Failed: return QStringLiteral("订阅失败");
    }
    return {};
}

EventMonitor& EventMonitor::shared()
{
    static EventMonitor* instance =
        new EventMonitor(EventStore::shared(), CapabilityStore::shared());  // lives as long as the process
    return *instance;
}

EventMonitor::EventMonitor(EventStore& store, CapabilityStore& capabilities, double timeScale, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_capabilities(capabilities)
    , m_timeScale(timeScale)
    , m_pullPoints(QFileInfo(store.filePath()).absolutePath() + u'/' + QLatin1String(LivePullPoints::kFileName))
{
}

EventMonitor::~EventMonitor()
{
    // Loops are only cancelled here: no Unsubscribe is sent for them and nothing is counted.
    for (const QPointer<EventSubscriptionLoop>& loop : std::as_const(m_loops)) {
        if (loop)
            loop->cancel();
    }
}

QSet<QUuid> EventMonitor::subscribedDevices() const
{
    QSet<QUuid> ids;
    for (auto it = m_loops.cbegin(); it != m_loops.cend(); ++it)
        ids.insert(it.key());
    return ids;
}

bool EventMonitor::wanted(const CameraDevice& device)
{
    return device.enabled && device.protocolType == CameraDevice::ProtocolType::Onvif;
}

void EventMonitor::sync(const QList<CameraDevice>& devices)
{
    QHash<QUuid, const CameraDevice*> wantedDevices;
    for (const CameraDevice& device : devices) {
        if (wanted(device))
            wantedDevices.insert(device.id, &device);
    }
    const QList<QUuid> running = m_loops.keys();
    for (const QUuid& id : running) {
        if (!wantedDevices.contains(id)) {
            // A removed device's loop sends its own Unsubscribe through cancelAndUnsubscribe; a
            // changed device goes through stop, so the monitor gives the pull point back instead.
            removeLoop(id, true);
            LogCenter::shared().info(kCategory, QStringLiteral("设备已移除，停止事件订阅"));
            continue;
        }
        // The loop works with the record it was started with: an edited address or
        // password would otherwise never be used.
        const CameraDevice& was = m_loops.value(id)->device();
        const CameraDevice& now = *wantedDevices.value(id);
        if (was.onvifURL != now.onvifURL || was.username != now.username || was.password != now.password)
            stop(id);
    }
    for (const CameraDevice& device : devices) {
        // start skips devices that already have a loop, so only new devices and devices just
        // stopped above get one.
        if (wanted(device))
            start(device);
    }
}

void EventMonitor::start(const CameraDevice& device)
{
    if (m_loops.contains(device.id) || device.protocolType == CameraDevice::ProtocolType::Rtsp)
        return;
    LogCenter::shared().info(kCategory, QStringLiteral("为 %1 启动事件订阅").arg(device.displayName()));
    // The Probing entry and its signal come before run(), so views show the device before any
    // state the loop writes.
    m_states.insert(device.id, {SubscriptionState::Phase::Probing, QStringLiteral("检测设备能力…"), 0, {}, 0});
    auto* loop = new EventSubscriptionLoop(*this, m_store, m_capabilities, device, m_timeScale);
    m_loops.insert(device.id, loop);
    emit statesChanged();
    loop->run();
}

void EventMonitor::stop(const QUuid& deviceID)
{
    if (!m_loops.contains(deviceID))
        return;
    removeLoop(deviceID, false);
}

void EventMonitor::removeLoop(const QUuid& deviceID, bool unsubscribeFromLoop)
{
    // The loop leaves m_loops before it is cancelled; the QPointer is null if the loop object was
    // already deleted, and then only the state is dropped.
    const QPointer<EventSubscriptionLoop> loop = m_loops.take(deviceID);
    const bool hadState = m_states.remove(deviceID) > 0;
    if (loop) {
        if (unsubscribeFromLoop)
            loop->cancelAndUnsubscribe();
        else if (std::optional<EventSubscriptionLoop::Consumer> consumer = loop->cancel())
            unsubscribeDetached(deviceID, consumer->client, consumer->url);
    }
    if (hadState)
        emit statesChanged();
}

void EventMonitor::stopAll()
{
    LogCenter::shared().info(kCategory, QStringLiteral("停止全部事件订阅（%1 台）").arg(m_loops.size()));
    const QList<QUuid> ids = m_loops.keys();
    for (const QUuid& id : ids)
        stop(id);
    // Nothing owed means no wait and no local event loop at all.
    if (m_outstanding == 0)
        return;
    // A request made while quitting only leaves the machine while an event loop runs.
    QEventLoop wait;
    QTimer limit;
    limit.setSingleShot(true);
    // The wait ends at the earliest of three things: the time limit, the monitor being destroyed,
    // or the outstanding count reaching zero.
    connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
    connect(this, &EventMonitor::destroyed, &wait, &QEventLoop::quit);
    connect(this, &EventMonitor::requestsSettled, &wait, &QEventLoop::quit);
    limit.start(kStopAllWaitMs);
    wait.exec();
    // At quit: the pull points given back must not be given back again at the next start.
    m_pullPoints.waitForWrites();
}

void EventMonitor::updateState(const QUuid& deviceID, const std::function<void(SubscriptionState&)>& change)
{
    // A device with no entry starts from a default SubscriptionState, that is Idle with zero
    // counts, before the change is applied.
    SubscriptionState state = m_states.value(deviceID);
    change(state);
    m_states.insert(deviceID, state);
    emit statesChanged();
}

void EventMonitor::unsubscribeDetached(const QUuid& deviceID, const EventClient& client, const QUrl& consumer,
                                       std::function<void()> done)
{
    // Forgotten as it is given back: a run started before the answer would otherwise take
    // it for one left over and give it back again.
    m_pullPoints.forget(deviceID, consumer);
    beginOutstanding();
    // done runs even if the monitor is gone by the time the answer arrives; the count is only
    // touched through a live self.
    client.unsubscribe(consumer, [self = QPointer<EventMonitor>(this), done = std::move(done)] {
        if (done)
            done();
        if (self)
            self->endOutstanding();
    });
}

void EventMonitor::endOutstanding()
{
    --m_outstanding;
    // Emitted only on the step down to zero, so stopAll's wait ends once the last answer arrives.
    if (m_outstanding == 0)
        emit requestsSettled();
}

std::shared_ptr<EventClient::ManagerForm> EventMonitor::managerForm(const QUuid& deviceID)
{
    // operator[] adds an empty pointer for a device seen for the first time. The form is created
    // once and then shared by every client of that device, so the form a camera accepted outlives
    // a restarted loop.
    std::shared_ptr<EventClient::ManagerForm>& form = m_managerForms[deviceID];
    if (!form)
        form = std::make_shared<EventClient::ManagerForm>();
    return form;
}
