#pragma once

#include "Events/EventHistoryFile.h"
#include "Events/EventHistoryWriter.h"
#include "Events/EventModels.h"
#include "Log/WriteRetry.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSettings>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The process-wide camera-event history and the alert the banner shows: which
// notifications become events (per device and topic), the newest kHistoryLimit of them,
// events.json written once per burst from a worker, and the alert switches in the
// settings. GUI thread only, except the forced exit's save of unsaved history.
class EventStore : public QObject {
    Q_OBJECT

public:
    static constexpr int kHistoryLimit = 1000;
    static constexpr double kRepeatSeconds = 60;     // a condition still active is recorded again
    // A camera's once-a-minute pulse reaches us up to a pull's spacing early or late.
    static constexpr double kRepeatToleranceSeconds = 1;
    static constexpr double kAlertCooldownSeconds = 20;
    static constexpr int kSaveDelayMs = 1000;
    static constexpr int kSettingsRetryMs = 60000;  // a failed settings write is tried again

    struct Options {
        QString filePath;                  // empty: events.json in the data folder
        QString settingsFile;              // empty: the user's settings
        std::function<double()> clock;     // seconds on a steady clock; empty: the real one
        std::function<void()> playSound;   // empty: the bundled alert sound
        int saveDelayMs = kSaveDelayMs;
        int settingsRetryMs = kSettingsRetryMs;
        // The history as read already on a worker (its path wins over filePath); none =
        // the store reads it itself.
        std::optional<EventHistoryRead> preread;
    };

    // The process-wide store; shared() and adoptShared() are for the GUI thread.
    static EventStore& shared();
    // Creates the shared store from a history read already; false (and nothing changes)
    // when the shared store exists.
    static bool adoptShared(EventHistoryRead read);

    explicit EventStore(Options options, QObject* parent = nullptr);
    ~EventStore() override;

    const QList<CameraEvent>& events() const { return m_events; }  // newest first
    bool muted() const { return m_muted; }
    bool soundEnabled() const { return m_soundEnabled; }
    const std::optional<CameraEvent>& alertEvent() const { return m_alertEvent; }
    QString filePath() const { return m_file.path(); }

    // Every assignment is written to the settings, also an unchanged value; a write that
    // failed (a full disk) is tried again at the next assignment and on a slow timer.
    void setMuted(bool muted);
    void setSoundEnabled(bool enabled);

    // The store raises an alert by setting it; the main window clears it.
    void setAlertEvent(const std::optional<CameraEvent>& event);

    // Offers one notification; returns the event recorded, or none when it was absorbed
    // (an initial state, or no change within the repeat time).
    std::optional<CameraEvent> ingest(const QUuid& deviceID, const QString& deviceName, const QString& topic,
                                      bool active, bool initialized, const QDateTime& timestamp,
                                      const QMap<QString, QString>& details);

    void markAllRead();
    void markRead(const CameraEvent& event);
    // Empties the history; the alert cool-downs continue.
    void clear();
    // Forgets every event of one device, its topic states and its cool-down.
    void purge(const QUuid& deviceID);

    // The quit path's "flush now": hands a save that is still waiting to the writer, then
    // blocks until the newest history is on disk. Nothing else on the GUI thread waits.
    void flushPendingSave();
    bool savePending() const;

    // From any thread, while the GUI thread is stuck (a forced exit): writes the history as
    // it was at its last unsaved change, through the writer, waiting for it at most a few
    // seconds. False when nothing was unsaved or the writer did not finish in that time.
    bool saveUnsavedNow();
    // The same for the shared store, when it exists.
    static bool saveSharedUnsavedNow();

signals:
    void eventsChanged();
    void mutedChanged(bool muted);
    void soundEnabledChanged(bool enabled);
    void alertEventChanged();

private:
    void load();
    void fireAlert(const CameraEvent& event);
    void scheduleSave();
    void save();
    static QString stateKey(const QUuid& deviceID, const QString& topic);
    std::unique_ptr<QSettings> openSettings() const;
    void readSwitches();
    void writeSwitches();

    Options m_options;
    EventHistoryFile m_file;
    EventHistoryWriter m_writer;  // after m_file: it writes through it until it ends
    QTimer m_saveTimer;
    WriteRetry m_switchWrite;

    QList<CameraEvent> m_events;
    std::optional<CameraEvent> m_alertEvent;
    bool m_muted = false;
    bool m_soundEnabled = true;
    QHash<QString, bool> m_lastState;
    QHash<QString, double> m_lastRecorded;
    QHash<QUuid, double> m_lastAlert;

    std::mutex m_unsavedMutex;
    std::optional<QList<CameraEvent>> m_unsaved;  // guarded by m_unsavedMutex
};
