/*
 * Holds the scanned clips, cameras and disk usage of one recordings folder and fills in clip
 * lengths with a probe run on a shared thread pool. rescan replaces everything and reapplies a
 * cached length only while the file's size and modification time match those taken at its probe.
 * probeDurations walks its clips in batches; each worker's result is queued to the GUI thread
 * through the application object, and applyResult caches useful lengths and patches the matching
 * clip. m_probing marks ids with a probe still out so a later call does not queue them again.
 */
#include "Playback/RecordingLibrary.h"

#include "Core/AppPaths.h"
#include "Log/LogCenter.h"
#include "Playback/ClipLengthProbe.h"
#include "Playback/PlaybackSeekMath.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include <sys/stat.h>

namespace {

const QString kCategory = QStringLiteral("回放");

}  // namespace

// One probeDurations() call: its clips, walked in batches; the next batch starts when
// the GUI thread has applied the last one.
struct RecordingLibrary::ProbeRun {
    QList<RecordingClip> pending;
    // Index of the first clip not yet handed to the pool.
    qsizetype next = 0;
    // Probes of the current batch still to report; the last to report moves the run on.
    int outstanding = 0;
    QList<ProbeResult> results;  // in the order the probes finished
    LengthProbe probe;
    // Becomes null when the library is destroyed, which stops the run.
    QPointer<RecordingLibrary> library;
};

QString RecordingLibrary::defaultRoot()
{
    return AppPaths::dataDir() + QStringLiteral("/recordings");
}

RecordingLibrary::RecordingLibrary(QObject* parent)
    : RecordingLibrary(defaultRoot(), probeClipLength, parent)
{
}

RecordingLibrary::RecordingLibrary(const QString& root, LengthProbe probe, QObject* parent)
    : QObject(parent)
    , m_root(root)
    , m_probe(std::move(probe))
{
    rescan();
}

RecordingLibrary::~RecordingLibrary() = default;

QThreadPool& RecordingLibrary::probePool()
{
    // Built on first use and shared by every library; its thread count equals the batch size.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(kProbeBatch);
        p->setObjectName(QStringLiteral("clip-length-probe"));
        return p;
    }();
    return *pool;
}

ClipFileStamp RecordingLibrary::stampOf(const QString& path)
{
    // A failed stat gives a default stamp; the nanosecond modification time tells apart rewrites
    // within one second.
    struct stat info {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

void RecordingLibrary::rescan()
{
    m_isScanning = true;
    emit scanningChanged(true);
    QElapsedTimer timer;
    timer.start();

    RecordingScanResult scan = scanRecordingFolder(m_root);
    // Warns only about paths the previous scan did not report; the set is then replaced, so a path
    // that vanishes for one scan and returns is warned about again.
    for (const QString& path : std::as_const(scan.notFiles)) {
        if (!m_reportedNotFiles.contains(path))
            LogCenter::shared().warn(kCategory, QStringLiteral("录像文件夹中的 %1 不是普通文件，已跳过").arg(path));
    }
    m_reportedNotFiles = QSet<QString>(scan.notFiles.cbegin(), scan.notFiles.cend());
    // Scanned clips carry no length; a cached one is applied only when the stamp taken now matches
    // the one taken at the probe.
    for (RecordingClip& clip : scan.clips) {
        const auto cached = m_durationCache.constFind(clip.id);
        if (cached == m_durationCache.cend())
            continue;
        // A file rewritten since its probe (a clip still being recorded) is probed anew.
        if (cached->stamp == scan.stamps.value(clip.id)) {
            clip.duration = cached->seconds;
        } else {
            m_durationCache.erase(cached);
        }
    }

    m_clips = std::move(scan.clips);
    emit clipsChanged();
    m_cameras = std::move(scan.cameras);
    emit camerasChanged();
    m_usage = std::move(scan.usage);
    m_totalBytes = scan.totalBytes;
    m_emptyClipCount = scan.emptyClipCount;
    emit usageChanged();
    m_lastScan = QDateTime::currentDateTime();
    m_lastScanSeconds = double(timer.nsecsElapsed()) / 1e9;
    m_isScanning = false;
    emit scanningChanged(false);
    emit scanFinished();
}

QList<RecordingClip> RecordingLibrary::clips(const QString& camera, const QDateTime& day) const
{
    // Matched by local calendar date; the time of day in `day` is ignored.
    const QDate wanted = day.toLocalTime().date();
    QList<RecordingClip> out;
    for (const RecordingClip& clip : m_clips) {
        if (clip.camera == camera && clip.start.toLocalTime().date() == wanted)
            out.append(clip);
    }
    return out;
}

QList<QDateTime> RecordingLibrary::dates(const std::optional<QString>& camera) const
{
    std::set<QDate> days;
    for (const RecordingClip& clip : m_clips) {
        if (!camera || clip.camera == *camera)
            days.insert(clip.start.toLocalTime().date());
    }
    QList<QDateTime> out;
    out.reserve(qsizetype(days.size()));
    // Walked backwards so the newest day comes first, each as its local start of day.
    for (auto it = days.rbegin(); it != days.rend(); ++it)
        out.append(it->startOfDay());
    return out;
}

std::optional<QDateTime> RecordingLibrary::newestClipDate() const
{
    if (m_clips.isEmpty())
        return std::nullopt;
    return m_clips.last().start;  // the list is start ascending
}

void RecordingLibrary::probeDurations(const QList<RecordingClip>& clips)
{
    auto run = std::make_shared<ProbeRun>();
    for (const RecordingClip& clip : clips) {
        // Skips ids already cached or in flight; ids are marked at once, so duplicates within
        // `clips` are queued only once.
        if (m_durationCache.contains(clip.id) || m_probing.contains(clip.id))
            continue;
        m_probing.insert(clip.id);
        run->pending.append(clip);
    }
    if (run->pending.isEmpty())
        return;
    // The run holds its own copy of the probe, so workers never touch the library for it.
    run->probe = m_probe;
    run->library = this;
    startBatch(run);
}

void RecordingLibrary::startBatch(std::shared_ptr<ProbeRun> run)
{
    // With a batch of 4 and 10 pending clips, the batches hold 4, 4 and 2.
    const qsizetype end = std::min(run->pending.size(), run->next + kProbeBatch);
    // Set before any probe starts, since each report on the GUI thread counts it down.
    run->outstanding = int(end - run->next);
    run->results.clear();
    for (; run->next < end; ++run->next) {
        const QString id = run->pending.at(run->next).id;
        probePool().start([run, id] {
            // The stamp is taken before probing, so a file written during the probe gets a stamp
            // the next scan will not match, and is probed anew.
            ProbeResult result{id, std::nullopt, stampOf(id)};
            result.seconds = run->probe(id);
            QCoreApplication* app = QCoreApplication::instance();
            // Without an application object there is no GUI thread to report to, and the result is
            // dropped.
            if (!app)
                return;
            QMetaObject::invokeMethod(app, [run, result] {
                run->results.append(result);
                // Only the last report of a batch applies the results, so clipsChanged is sent at
                // most once per batch.
                if (--run->outstanding > 0)
                    return;
                RecordingLibrary* library = run->library.data();
                if (!library)
                    return;  // released meanwhile: the remaining batches are not probed
                bool learned = false;
                for (const ProbeResult& r : std::as_const(run->results))
                    learned |= library->applyResult(r);
                if (learned)
                    emit library->clipsChanged();
                // The next batch starts only after this one is applied on the GUI thread.
                if (run->next < run->pending.size())
                    library->startBatch(run);
            });
        });
    }
}

bool RecordingLibrary::applyResult(const ProbeResult& result)
{
    // A failed, non-finite or non-positive result is not cached but is unmarked, so a later
    // probeDurations tries the file again.
    const bool useful = result.seconds && std::isfinite(*result.seconds) && *result.seconds > 0;
    if (useful)
        m_durationCache.insert(result.id, CachedLength{*result.seconds, result.stamp});
    m_probing.remove(result.id);
    if (!useful)
        return false;
    // A clip no longer in the list (gone in a rescan) only gets its length cached.
    for (RecordingClip& clip : m_clips) {
        if (clip.id == result.id) {
            clip.duration = *result.seconds;
            return true;
        }
    }
    return false;
}

void RecordingLibrary::probeClipHoldingThen(const QList<RecordingClip>& clips, const QDateTime& moment,
                                            QObject* context, std::function<void()> done)
{
    const auto candidate = PlaybackSeekMath::lastStartingBefore(clips, moment);
    // Nothing to probe when no non-empty clip starts at or before the moment or its length is
    // already known or cached: done runs at once.
    if (!candidate || (candidate->duration && *candidate->duration > 0) || m_durationCache.contains(candidate->id)) {
        done();
        return;
    }
    // A libav open can take as long as the disk wants: never on the GUI thread.
    const QString id = candidate->id;
    const LengthProbe probe = m_probe;
    const QPointer<RecordingLibrary> library(this);
    const QPointer<QObject> receiver(context);
    probePool().start([id, probe, library, receiver, done = std::move(done)] {
        const ProbeResult result{id, probe(id), stampOf(id)};
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(app, [result, library, receiver, done] {
            if (!library)
                return;
            // applyResult unmarks the id; when a batch probe for it is still out, the mark is
            // restored so that probe is not doubled by another call.
            const bool queued = library->m_probing.contains(result.id);
            if (library->applyResult(result))
                emit library->clipsChanged();
            if (queued)
                library->m_probing.insert(result.id);  // the queued probe still reports; keep it marked until then
            // done runs only while the context object lives, and not at all once the library is
            // gone.
            if (receiver)
                done();
        });
    });
}

bool RecordingLibrary::trash(const RecordingClip& clip)
{
    QFile file(clip.id);
    const QString fileName = QFileInfo(clip.id).fileName();
    // On failure the file, cache and lists stay as they were.
    if (!file.moveToTrash()) {
        LogCenter::shared().warn(kCategory, QStringLiteral("移入废纸篓失败（%1）：%2").arg(fileName, file.errorString()));
        return false;
    }
    LogCenter::shared().info(kCategory, QStringLiteral("已移入废纸篓：%1/%2").arg(clip.camera, fileName));
    // The cached length is dropped before the rescan rebuilds the lists without the file.
    m_durationCache.remove(clip.id);
    rescan();
    return true;
}
