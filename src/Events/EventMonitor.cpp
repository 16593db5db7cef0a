#include "Events/EventMonitor.h"

#include "Log/LogCenter.h"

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
    static EventMonitor* instance = new EventMonitor;  // lives as long as the process
    return *instance;
}

bool EventMonitor::qualifies(const CameraDevice& device)
{
    return device.enabled && device.protocolType == CameraDevice::ProtocolType::Onvif;
}

void EventMonitor::sync(const QList<CameraDevice>& devices)
{
    QSet<QUuid> wanted;
    for (const CameraDevice& device : devices) {
        if (qualifies(device))
            wanted.insert(device.id);
    }
    const QSet<QUuid> current = m_loops;
    for (const QUuid& id : current) {
        if (!wanted.contains(id))
            stop(id);
    }
    for (const CameraDevice& device : devices) {
        if (qualifies(device))
            start(device);
    }
}

void EventMonitor::start(const CameraDevice& device)
{
    if (m_loops.contains(device.id) || device.protocolType == CameraDevice::ProtocolType::Rtsp)
        return;
    LogCenter::shared().info(kCategory, QStringLiteral("为 %1 启动事件订阅").arg(device.displayName()));
    m_loops.insert(device.id);
    m_states.insert(device.id, {SubscriptionState::Phase::Probing, QStringLiteral("检测设备能力…"), 0, {}, 0});
    emit statesChanged();
}

void EventMonitor::stop(const QUuid& deviceID)
{
    if (!m_loops.remove(deviceID))
        return;
    m_states.remove(deviceID);
    emit statesChanged();
}

void EventMonitor::stopAll()
{
    LogCenter::shared().info(kCategory, QStringLiteral("停止全部事件订阅（%1 台）").arg(m_loops.size()));
    if (m_loops.isEmpty())
        return;
    m_loops.clear();
    m_states.clear();
    emit statesChanged();
}
