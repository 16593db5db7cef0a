#include "Events/EventStore.h"

#include "Core/AppPaths.h"
#include "Events/AlertSound.h"
#include "Log/LogCenter.h"
#include "Log/SettingsSave.h"

#include <QStringList>

#include <algorithm>
#include <chrono>

namespace {

const QString kCategory = QStringLiteral("事件");
const QString kMutedKey = QStringLiteral("EventAlertMuted");
const QString kSoundKey = QStringLiteral("EventAlertSound");

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

EventStore::Options completed(EventStore::Options options)
{
    if (options.filePath.isEmpty())
        options.filePath = AppPaths::filePath(QStringLiteral("events.json"));
    if (!options.clock)
        options.clock = steadySeconds;
    if (!options.playSound)
        options.playSound = [] { AlertSound::play(); };
    return options;
}

// The log writes items as whole "name=value" texts in ascending order.
QString logDetailText(const QMap<QString, QString>& details)
{
    if (details.isEmpty())
        return {};
    QStringList items;
    for (auto it = details.cbegin(); it != details.cend(); ++it)
        items << it.key() + u'=' + it.value();
    std::sort(items.begin(), items.end());
    return QStringLiteral("  ") + items.join(u' ');
}

}  // namespace

EventStore& EventStore::shared()
{
    static EventStore* instance = new EventStore(Options{});  // lives as long as the process
    return *instance;
}

std::unique_ptr<QSettings> EventStore::openSettings() const
{
    // A fresh object per use: QSettings keeps the first error it met for its whole life.
    if (m_options.settingsFile.isEmpty())
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(m_options.settingsFile, QSettings::IniFormat);
}

EventStore::EventStore(Options options, QObject* parent)
    : QObject(parent)
    , m_options(completed(std::move(options)))
    , m_file(m_options.filePath)
    , m_writer([this](const QList<CameraEvent>& events) { m_file.save(events); })
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5 % early
    m_saveTimer.setInterval(m_options.saveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &EventStore::save);

    const std::unique_ptr<QSettings> settings = openSettings();
    if (!settings->contains(kMutedKey) || !settings->contains(kSoundKey)) {
        if (!settings->contains(kMutedKey))
            settings->setValue(kMutedKey, false);
        if (!settings->contains(kSoundKey))
            settings->setValue(kSoundKey, true);
        saveSettings(*settings, kCategory);
    }
    m_muted = settings->value(kMutedKey).toBool();
    m_soundEnabled = settings->value(kSoundKey).toBool();
    load();
}

EventStore::~EventStore() = default;

QString EventStore::stateKey(const QUuid& deviceID, const QString& topic)
{
    return deviceID.toString(QUuid::WithoutBraces).toUpper() + u'|' + topic;
}

void EventStore::load()
{
    m_events = m_file.load();
    if (m_events.size() > kHistoryLimit)
        m_events.resize(kHistoryLimit);
    if (m_events.isEmpty())
        return;
    const auto unread = std::count_if(m_events.cbegin(), m_events.cend(),
                                      [](const CameraEvent& event) { return !event.acknowledged; });
    LogCenter::shared().debug(kCategory, QStringLiteral("载入历史事件 %1 条（未读 %2）").arg(m_events.size()).arg(unread));
}

void EventStore::setMuted(bool muted)
{
    const bool changed = m_muted != muted;
    m_muted = muted;
    if (changed)
        emit mutedChanged(muted);
    const std::unique_ptr<QSettings> settings = openSettings();
    settings->setValue(kMutedKey, muted);
    saveSettings(*settings, kCategory);
}

void EventStore::setSoundEnabled(bool enabled)
{
    const bool changed = m_soundEnabled != enabled;
    m_soundEnabled = enabled;
    if (changed)
        emit soundEnabledChanged(enabled);
    const std::unique_ptr<QSettings> settings = openSettings();
    settings->setValue(kSoundKey, enabled);
    saveSettings(*settings, kCategory);
}

void EventStore::setAlertEvent(const std::optional<CameraEvent>& event)
{
    if (m_alertEvent == event)
        return;
    m_alertEvent = event;
    emit alertEventChanged();
}

std::optional<CameraEvent> EventStore::ingest(const QUuid& deviceID, const QString& deviceName, const QString& topic,
                                              bool active, bool initialized, const QDateTime& timestamp,
                                              const QMap<QString, QString>& details)
{
    const QString key = stateKey(deviceID, topic);
    if (initialized) {
        m_lastState.insert(key, active);
        LogCenter::shared().debug(kCategory, deviceName + QStringLiteral(" 初始状态播种 ") + topic + u'='
                                                 + (active ? QStringLiteral("true") : QStringLiteral("false"))
                                                 + QStringLiteral("（不计入事件）"));
        return std::nullopt;
    }
    const double now = m_options.clock();
    const auto previous = m_lastState.constFind(key);
    const bool changed = previous == m_lastState.constEnd() || *previous != active;
    const auto recorded = m_lastRecorded.constFind(key);
    const bool repeatDue = recorded == m_lastRecorded.constEnd() || now - *recorded >= kRepeatSeconds;
    if (!changed && !(active && repeatDue))
        return std::nullopt;

    m_lastState.insert(key, active);
    m_lastRecorded.insert(key, now);
    const CameraEventKind kind = cameraEventKindFromTopic(topic);
    const CameraEvent event{QUuid::createUuid(), deviceID, deviceName, kind, topic, active, timestamp, details, false};
    m_events.prepend(event);
    if (m_events.size() > kHistoryLimit)
        m_events.resize(kHistoryLimit);
    scheduleSave();
    emit eventsChanged();

    LogCenter::shared().info(kCategory, deviceName + QStringLiteral("  ") + cameraEventKindLabel(kind)
                                            + (active ? QStringLiteral(" 触发") : QStringLiteral(" 结束"))
                                            + logDetailText(details) + QStringLiteral("  [") + topic + u']');
    if (active && cameraEventKindRaisesAlert(kind))
        fireAlert(event);
    return event;
}

void EventStore::fireAlert(const CameraEvent& event)
{
    if (m_muted)
        return;
    const double now = m_options.clock();
    const auto last = m_lastAlert.constFind(event.deviceID);
    if (last != m_lastAlert.constEnd() && now - *last < kAlertCooldownSeconds) {
        LogCenter::shared().debug(kCategory, event.deviceName + QStringLiteral(" 告警冷却中，本次不弹横幅"));
        return;
    }
    m_lastAlert.insert(event.deviceID, now);
    setAlertEvent(event);
    if (m_soundEnabled)
        m_options.playSound();
}

void EventStore::markAllRead()
{
    qsizetype unread = 0;
    for (CameraEvent& event : m_events) {
        if (!event.acknowledged) {
            event.acknowledged = true;
            ++unread;
        }
    }
    if (unread == 0)
        return;
    scheduleSave();
    emit eventsChanged();
    LogCenter::shared().info(kCategory, QStringLiteral("已标记 %1 条为已读").arg(unread));
}

void EventStore::markRead(const CameraEvent& event)
{
    const auto found = std::find_if(m_events.begin(), m_events.end(),
                                    [&](const CameraEvent& stored) { return stored.id == event.id; });
    if (found == m_events.end() || found->acknowledged)
        return;
    found->acknowledged = true;
    scheduleSave();
    emit eventsChanged();
}

void EventStore::clear()
{
    const qsizetype count = m_events.size();
    m_events.clear();
    m_lastState.clear();
    m_lastRecorded.clear();
    scheduleSave();
    if (count > 0) {
        emit eventsChanged();
        LogCenter::shared().info(kCategory, QStringLiteral("已清空 %1 条事件记录").arg(count));
    }
}

void EventStore::purge(const QUuid& deviceID)
{
    const qsizetype removed =
        m_events.removeIf([&](const CameraEvent& event) { return event.deviceID == deviceID; });
    const QString prefix = deviceID.toString(QUuid::WithoutBraces).toUpper();
    m_lastState.removeIf([&](const auto& entry) { return entry.key().startsWith(prefix); });
    m_lastRecorded.removeIf([&](const auto& entry) { return entry.key().startsWith(prefix); });
    m_lastAlert.remove(deviceID);
    if (removed > 0) {
        scheduleSave();
        emit eventsChanged();
    }
}

void EventStore::scheduleSave()
{
    // One write per burst: the first unsaved change starts the delay, later ones ride along.
    if (!m_saveTimer.isActive())
        m_saveTimer.start();
}

void EventStore::save()
{
    m_saveTimer.stop();
    m_writer.write(m_events);
}

void EventStore::flushPendingSave()
{
    if (m_saveTimer.isActive())
        save();
    m_writer.flush();
}

bool EventStore::savePending() const
{
    return m_saveTimer.isActive() || m_writer.busy();
}
