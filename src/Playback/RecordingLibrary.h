#pragma once

#include "Playback/RecordingClip.h"
#include "Playback/RecordingScan.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

class QThreadPool;

// The recorder service's folder of MP4 clips, <root>/<camera>/<yyyyMMdd_HHmmss>.mp4,
// as lists by camera and day with disk usage; clip lengths are learned in the
// background and kept for the library's life. It never writes a recording, except
// that it moves one to the trash on request. GUI thread only.
class RecordingLibrary : public QObject {
    Q_OBJECT

public:
    // Returns a clip file's length in seconds, or nothing. Runs on a pool thread.
    using LengthProbe = std::function<std::optional<double>(const QString& path)>;

    static constexpr int kProbeBatch = 4;

    // The application's recordings folder: AppPaths::dataDir() + "/recordings".
    static QString defaultRoot();

    // Scans at once, so a new library is already filled.
    explicit RecordingLibrary(QObject* parent = nullptr);
    RecordingLibrary(const QString& root, LengthProbe probe, QObject* parent = nullptr);
    ~RecordingLibrary() override;

    QString root() const { return m_root; }

    const QList<RecordingClip>& clips() const { return m_clips; }
    const QStringList& cameras() const { return m_cameras; }
    bool isScanning() const { return m_isScanning; }
    std::optional<QDateTime> lastScan() const { return m_lastScan; }
    double lastScanSeconds() const { return m_lastScanSeconds; }
    const QMap<QString, CameraUsage>& usage() const { return m_usage; }
    qint64 totalBytes() const { return m_totalBytes; }
    int emptyClipCount() const { return m_emptyClipCount; }

    // Full synchronous scan; replaces every list. Known lengths carry over unless the
    // file changed since it was probed.
    void rescan();

    // The camera's clips (exact name) on the local calendar day of `day`, start ascending.
    QList<RecordingClip> clips(const QString& camera, const QDateTime& day) const;
    // Local days with clips (start of day), newest first; every camera when none is named.
    QList<QDateTime> dates(const std::optional<QString>& camera = std::nullopt) const;
    std::optional<QDateTime> newestClipDate() const;

    // Queues the lengths of the clips not known and not already queued; returns at once.
    // Batches of kProbeBatch run at once on a shared pool of that many threads.
    void probeDurations(const QList<RecordingClip>& clips);
    // Locating counts a clip without a length as 15 s, so the one that may hold the
    // moment (the last starting at or before it) is measured first. Calls `done` at once
    // when its length is known (or there is none); else probes it on the pool, publishes
    // the length as a probe result would be, and calls `done` on the GUI thread then,
    // unless `context` is gone. The caller takes the clips afresh in `done`.
    void probeClipHoldingThen(const QList<RecordingClip>& clips, const QDateTime& moment, QObject* context,
                              std::function<void()> done);
    bool isProbing(const QString& id) const { return m_probing.contains(id); }

    // Moves the clip's file to the user's trash, then rescans. False when refused.
    bool trash(const RecordingClip& clip);

    // The pool that runs length probes; tests wait on it.
    static QThreadPool& probePool();

signals:
    void clipsChanged();
    void camerasChanged();
    void usageChanged();
    void scanningChanged(bool scanning);
    void scanFinished();

private:
    struct CachedLength {
        double seconds = 0;
        ClipFileStamp stamp;
    };
    struct ProbeResult {
        QString id;
        std::optional<double> seconds;
        ClipFileStamp stamp;
    };
    struct ProbeRun;

    void startBatch(std::shared_ptr<ProbeRun> run);
    // True when a clip of the list got its length.
    bool applyResult(const ProbeResult& result);
    static ClipFileStamp stampOf(const QString& path);

    QString m_root;
    LengthProbe m_probe;
    QList<RecordingClip> m_clips;
    QStringList m_cameras;
    bool m_isScanning = false;
    std::optional<QDateTime> m_lastScan;
    double m_lastScanSeconds = 0;
    QMap<QString, CameraUsage> m_usage;
    qint64 m_totalBytes = 0;
    int m_emptyClipCount = 0;
    QHash<QString, CachedLength> m_durationCache;
    QSet<QString> m_probing;
    QSet<QString> m_reportedNotFiles;  // said once while they stay
};
