/*
 * Waits a scaled time, then logs an event-channel summary built from the shared event monitor,
 * capability store and event store. Next it runs the PTZ self-test of one ONVIF device, and
 * finally logs the end, removes the Feature settings flag and calls done. The summary itself is a
 * static function of plain inputs, so it can be built without the shared stores;
 * logEventChannelSummary() feeds it and writes each line at its own level.
 */
#include "UI/Startup/FeatureSelfTest.h"

#include "Events/EventStore.h"
#include "Log/LogCenter.h"
#include "Onvif/CapabilityStore.h"
#include "Devices/DeviceStore.h"
#include "Ptz/PTZController.h"
#include "UI/Common/ScaledDelay.h"

namespace {

const QString kCategory = QStringLiteral("自测");
// Scaled like every wait here: 20 s at a scale of 1, 2 s at 0.1.
constexpr std::chrono::milliseconds kSubscriptionWait{20000};

bool hasPTZ(const OnvifCapabilities* record)
{
    // PTZ counts only with a capability record, a PTZ service address and at least one PTZ
    // configuration.
    return record && record->ptzServiceURL() && !record->ptzConfigurations.isEmpty();
}

}  // namespace

FeatureSelfTest::FeatureSelfTest(DeviceStore& store, Options options, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_options(std::move(options))
{
}

FeatureSelfTest::~FeatureSelfTest() = default;

void FeatureSelfTest::run(std::function<void()> done)
{
    m_done = std::move(done);
    LogCenter& log = LogCenter::shared();
    log.info(kCategory, QStringLiteral("═══ 功能自测开始（云台 + 事件通道）═══"));
    log.info(kCategory, QStringLiteral("① 等待事件订阅建立（20s）…"));
    afterScaled(this, m_options.timeScale, kSubscriptionWait, [this] {
        logEventChannelSummary();
        testPTZ();
    });
}

QList<FeatureSelfTest::Line> FeatureSelfTest::eventChannelSummary(
    const QList<CameraDevice>& devices, const QHash<QUuid, EventMonitor::SubscriptionState>& states,
    const QHash<QUuid, OnvifCapabilities>& capabilities, qsizetype totalEvents)
{
    // Pointers into devices stay valid because the list is only read while this function runs.
    QList<const CameraDevice*> onvif;
    for (const CameraDevice& device : devices) {
        if (device.protocolType == CameraDevice::ProtocolType::Onvif)
            onvif << &device;
    }
    QList<Line> lines;
    // The header line counts only the ONVIF devices, not the whole list.
    lines.append({LogLevel::Info, QStringLiteral("事件通道汇总：设备 %1 台，累计事件 %2 条")
                                      .arg(QString::number(onvif.size()), QString::number(totalEvents))});
    for (const CameraDevice* device : onvif) {
        // A device missing from states gets a default-constructed state from value().
        const EventMonitor::SubscriptionState state = states.value(device->id);
        const auto found = capabilities.constFind(device->id);
        const OnvifCapabilities* record = found == capabilities.constEnd() ? nullptr : &*found;
        QString line = QStringLiteral("  ") + device->displayName() + QStringLiteral("：订阅=")
                       + EventMonitor::SubscriptionState::phaseLabel(state.phase)
                       + QStringLiteral("  本次收到 %1 条  重连 %2 次  ")
                             .arg(QString::number(state.received), QString::number(state.reconnects))
                       + (hasPTZ(record) ? QStringLiteral("云台✅") : QStringLiteral("云台❌"))
                       + QStringLiteral("  声明事件类型 %1 种").arg(record ? record->eventTopics.size() : 0);
        // The detail is appended in parentheses only when it is non-empty.
        if (!state.detail.isEmpty())
            line += QStringLiteral("  (") + state.detail + QLatin1Char(')');
        lines.append({LogLevel::Info, line});
    }
    // With no events a warning follows the device lines, e.g. two ONVIF devices and zero events
    // give four lines: header, two devices, warning.
    if (totalEvents == 0) {
        lines.append({LogLevel::Warn,
                      QStringLiteral("  累计 0 条事件 —— 订阅通道可用，但设备侧未产生事件。事件由摄像头自己的规则引擎触发，"
                                     "需在 TP-Link 客户端/Web 中开启「移动侦测」或「智能事件」。")});
    }
    return lines;
}

void FeatureSelfTest::logEventChannelSummary() const
{
    const QList<Line> lines = eventChannelSummary(m_store.devices(), EventMonitor::shared().states(),
                                                  CapabilityStore::shared().capabilities(),
                                                  EventStore::shared().events().size());
    for (const auto& [level, text] : lines)
        LogCenter::shared().log(level, kCategory, text);
}

void FeatureSelfTest::testPTZ()
{
    // Only the first ONVIF device in list order is tested; the return after starting it ends the
    // loop.
    for (const CameraDevice& device : m_store.devices()) {
        if (device.protocolType != CameraDevice::ProtocolType::Onvif)
            continue;
        // The controller is parented to this test and tracked by a QPointer; its completion
        // callback frees it with deleteLater instead of deleting it while that callback runs.
        m_controller = new PTZController(device, this);
        m_controller->setTimeScale(m_options.timeScale);
        m_controller->runSelfTest([this] {
            m_controller->deleteLater();
            finish();
        });
        return;
    }
    // With no ONVIF device the run still goes through finish(), so the flag removal and done still
    // happen.
    LogCenter::shared().warn(kCategory, QStringLiteral("② 没有可测的 ONVIF 设备，跳过云台自测"));
    finish();
}

void FeatureSelfTest::finish()
{
    LogCenter::shared().info(kCategory, QStringLiteral("═══ 功能自测结束 ═══"));
    // The flag is removed at every finish, whatever switched the test on.
    SelfTestSwitches::removeFlag(SelfTest::Feature, m_options.switches);
    if (m_done)
        m_done();
}
