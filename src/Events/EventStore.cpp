#include "Events/EventStore.h"

#include "Core/AppPaths.h"
#include "Core/TextTrim.h"
#include "Events/AlertSound.h"
#include "Log/LogCenter.h"
#include "Log/SettingsGuard.h"
#include "Log/SettingsSave.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

namespace {

std::atomic<EventStore*> g_shared{nullptr};  // set once shared() made it; read by any thread
const QString kCategory = QStringLiteral("事件");
const QString kMutedKey = QStringLiteral("EventAlertMuted");
const QString kSoundKey = QStringLiteral("EventAlertSound");
// How long a forced exit waits for the history to land: a write takes milliseconds, a
// disk that hangs must not keep the process alive.
constexpr std::chrono::milliseconds kForcedSaveWait{3000};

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
    if (EventStore* store = g_shared.load())
        return *store;
    auto* store = new EventStore(Options{});  // lives as long as the process
    g_shared = store;
    return *store;
}

bool EventStore::adoptShared(EventHistoryRead read)
{
    if (g_shared.load())
        return false;
    Options options;
    options.filePath = read.file.path();
    options.preread = std::move(read);
    g_shared = new EventStore(std::move(options));
    return true;
}

std::unique_ptr<QSettings> EventStore::openSettings() const
{
    // A fresh object per use: QSettings keeps the first error it met for its whole life.
    return SettingsGuard::open(m_options.settingsFile, kCategory);
}

EventStore::EventStore(Options options, QObject* parent)
    : QObject(parent)
    , m_options(completed(std::move(options)))
    , m_file(m_options.preread ? m_options.preread->file : EventHistoryFile(m_options.filePath))
    , m_writer([this](const QList<CameraEvent>& events) { m_file.save(events); })
    , m_switchWrite(kCategory, QStringLiteral("提醒开关已重新写入设置文件"), [this] { writeSwitches(); },
                    m_options.settingsRetryMs)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5 % early
    m_saveTimer.setInterval(m_options.saveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &EventStore::save);

    readSwitches();
    load();
}

EventStore::~EventStore() = default;

QString EventStore::stateKey(const QUuid& deviceID, const QString& topic)
{
    return deviceID.toString(QUuid::WithoutBraces).toUpper() + u'|' + topic;
}

void EventStore::load()
{
    if (m_options.preread) {
        m_events = std::move(m_options.preread->events);
        m_options.preread.reset();
    } else {
        m_events = m_file.load();
    }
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
    writeSwitches();
}

void EventStore::setSoundEnabled(bool enabled)
{
    const bool changed = m_soundEnabled != enabled;
    m_soundEnabled = enabled;
    if (changed)
        emit soundEnabledChanged(enabled);
    writeSwitches();
}

// Defaults for switches the file lacks are written at once.
void EventStore::readSwitches()
{
    bool complete = false;
    if (const std::unique_ptr<QSettings> settings = openSettings()) {
        m_muted = settings->value(kMutedKey, m_muted).toBool();
        m_soundEnabled = settings->value(kSoundKey, m_soundEnabled).toBool();
        complete = settings->contains(kMutedKey) && settings->contains(kSoundKey);
    }
    if (!complete)
        writeSwitches();
}

// Each switch the file lacks or holds otherwise than the store, so a retry carries every
// change it missed; a value the file spells its own way but means the same stays.
void EventStore::writeSwitches()
{
    const std::unique_ptr<QSettings> settings = openSettings();
    if (!settings)
        return;  // a file that could not be set aside: said, and left alone
    for (const auto& [key, value] : {std::pair{kMutedKey, m_muted}, std::pair{kSoundKey, m_soundEnabled}}) {
        if (!settings->contains(key) || settings->value(key).toBool() != value)
            settings->setValue(key, value);
    }
    m_switchWrite.record(saveSettings(*settings, kCategory));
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
    const bool repeatDue = recorded == m_lastRecorded.constEnd() || now - *recorded > kRepeatSeconds - kRepeatToleranceSeconds;
    if (!changed && !(active && repeatDue))
        return std::nullopt;

    m_lastState.insert(key, active);
    m_lastRecorded.insert(key, now);
    const CameraEventKind kind = cameraEventKindFromTopic(topic);
    // Cut as they arrive: the camera sends them, the event list and banner draw them.
    const CameraEvent event{QUuid::createUuid(), deviceID, capRecordText(deviceName), kind, capRecordText(topic),
                            active, timestamp, capRecordDetails(details), false};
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
    std::lock_guard lock(m_unsavedMutex);
    m_unsaved = m_events;  // shares the data; the next change copies
}

void EventStore::save()
{
    m_saveTimer.stop();
    // Under the lock, so a forced exit sees the history either still unsaved or already
    // with the writer, never in between.
    const std::lock_guard lock(m_unsavedMutex);
    m_unsaved.reset();
    m_writer.write(m_events);
}

bool EventStore::saveUnsavedNow()
{
    bool handedOver = false;
    {
        std::lock_guard lock(m_unsavedMutex);
        if (m_unsaved) {
            m_writer.write(std::move(*m_unsaved));
            m_unsaved.reset();
            handedOver = true;
        }
    }
    // Through the same writer, behind any write it is still making, so an older history
    // never lands after this one. Bounded: a disk that hangs must not keep the process up.
    return m_writer.flushFor(kForcedSaveWait) && handedOver;
}

bool EventStore::saveSharedUnsavedNow()
{
    EventStore* store = g_shared.load();
    return store && store->saveUnsavedNow();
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
