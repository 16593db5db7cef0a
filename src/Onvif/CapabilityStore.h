#pragma once

#include "Core/CameraDevice.h"
#include "Log/WriteRetry.h"
#include "Onvif/OnvifCapabilities.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <optional>

// The last capability probe of every ONVIF device, kept in capabilities.json across
// runs. GUI thread only; probes run through OnvifClient and resume here.
class CapabilityStore : public QObject {
    Q_OBJECT

public:
    static constexpr int kFileVersion = 2;
    static constexpr double kFreshSeconds = 604800;  // 7 days
    static constexpr int kRetryMs = 60000;           // a failed save is tried again

    // What reading the cache file gave; reading touches only the file and the log, so it
    // may run on any thread.
    struct FileRead {
        QHash<QUuid, OnvifCapabilities> items;
        bool fileLocked = false;  // an unusable cache file that could not be set aside
    };
    // An unusable file is set aside and the cache starts empty, a file of another version
    // is replaced at the next save.
    static FileRead readFile(const QString& path);

    static CapabilityStore& shared();
    // Creates the shared store from a cache file read already; false (and nothing changes)
    // when the shared store exists.
    static bool adoptShared(FileRead read);

    // Reads the cache file of AppPaths now, or takes it as read already.
    explicit CapabilityStore(QObject* parent = nullptr);
    explicit CapabilityStore(FileRead read, QObject* parent = nullptr);

    const QHash<QUuid, OnvifCapabilities>& capabilities() const { return m_capabilities; }
    const QSet<QUuid>& probing() const { return m_probing; }
    QString filePath() const { return m_filePath; }

    using EnsureCallback = std::function<void(std::optional<OnvifCapabilities>)>;

    // The device's capabilities, probing when there is no fresh entry (or when forced).
    // While a probe of the device runs, the current entry is returned without waiting.
    // done runs later on the GUI thread, and not at all once context is destroyed.
    void ensure(const CameraDevice& device, bool force, QObject* context, EnsureCallback done);

    bool isFresh(const QUuid& deviceID) const;

    // Writes the whole map atomically; failures leave the map as it is, and are tried
    // again on a slow timer until a write lands (logged once each way).
    void save();

    // For the device list: drops a deleted device's entry and saves.
    void removeEntry(const QUuid& deviceID);

    void setClockForTesting(std::function<double()> now) { m_now = std::move(now); }
    void setRetryIntervalForTesting(int ms) { m_writeRetry.setInterval(ms); }

signals:
    void capabilitiesChanged();
    void probingChanged();

private:
    void adopt(FileRead read);
    void finishProbe(const CameraDevice& device, qint64 elapsedMs, const OnvifCapabilities& record);

    QString m_filePath;
    QHash<QUuid, OnvifCapabilities> m_capabilities;
    QSet<QUuid> m_probing;
    std::function<double()> m_now;
    bool m_fileLocked = false;  // an unusable cache file that could not be set aside
    WriteRetry m_writeRetry{QStringLiteral("能力"), QStringLiteral("能力缓存已恢复写入"), [this] { save(); }, kRetryMs};
};
