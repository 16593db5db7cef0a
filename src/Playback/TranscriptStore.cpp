/*
 * Reads one day's transcript in a global-pool task and publishes it back on the GUI thread. A
 * generation counter lets only the newest of overlapping loads publish, so loading stays true
 * until that one lands. Queries scan the lines of the last published day in memory, matching
 * camera names loosely.
 */
#include "Playback/TranscriptStore.h"

#include "Core/AppPaths.h"
#include "Log/LogCenter.h"
#include "Playback/TranscriptFile.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>

QString TranscriptStore::defaultRoot()
{
    return AppPaths::dataDir() + QStringLiteral("/transcripts");
}

QTimeZone TranscriptStore::zone()
{
    // The function-local static is built once; when Asia/Shanghai is missing from the time-zone
    // data, the system zone is used instead.
    static const QTimeZone zone = [] {
        const QTimeZone shanghai("Asia/Shanghai");
        return shanghai.isValid() ? shanghai : QTimeZone::systemTimeZone();
    }();
    return zone;
}

QString TranscriptStore::dayKey(const QDateTime& moment)
{
    // Keys by the day in zone(): 20:00 UTC is 04:00 of the next day at UTC+8, so it reads the next
    // day's file.
    return moment.toTimeZone(zone()).toString(QStringLiteral("yyyy-MM-dd"));
}

TranscriptStore::TranscriptStore(const QString& root, QObject* parent)
    : QObject(parent)
    , m_root(root)
{
}

void TranscriptStore::load(const QDateTime& day)
{
    // Bumping the generation before scheduling invalidates every load still in flight.
    const std::uint64_t generation = ++m_loadGeneration;
    if (!m_loading) {
        m_loading = true;
        emit loadingChanged(true);
    }
    // Drops the previous error at once so it does not show while the new day loads; the old lines
    // stay until the result is published.
    if (m_errorText) {
        m_errorText.reset();
        emit changed();
    }
    const QString key = dayKey(day);
    const QString path = m_root + u'/' + key + QStringLiteral(".jsonl");
    QThreadPool::globalInstance()->start([self = QPointer<TranscriptStore>(this), generation, day, key, path] {
        TranscriptFileResult result = readTranscriptFile(path);
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, day, key, result = std::move(result)] {
                // Checked on the GUI thread, where m_loadGeneration is written, so a store
                // destroyed meanwhile or a newer load makes this result be discarded.
                if (!self || generation != self->m_loadGeneration)
                    return;  // a later load is under way; it publishes
                self->m_lines = result.lines;
                self->m_dayFileExists = result.exists;
                // Also records errors for files that exist but could not be read or decoded;
                // exists is then true and lines are empty.
                self->m_errorText = result.error;
                self->m_loadedDay = day;
                self->m_loading = false;
                emit self->changed();
                emit self->loadingChanged(false);
                if (result.error) {
                    LogCenter::shared().warn(QStringLiteral("语音"),
                                             QStringLiteral("读转写失败（%1）：%2").arg(key, *result.error));
                }
            },
            Qt::QueuedConnection);
    });
}

bool TranscriptStore::cameraMatches(const QString& lineCamera, const QString& asked)
{
    // Without this guard, an empty name would match everything, because every string contains "".
    if (lineCamera.isEmpty() || asked.isEmpty())
        return false;
    // Matches in both directions: "Gate" matches "Gate 2" and "Gate 2" matches "Gate".
    return lineCamera == asked || lineCamera.contains(asked) || asked.contains(lineCamera);
}

QList<TranscriptLine> TranscriptStore::near(const QString& camera, const QDateTime& moment, double before,
                                            double after) const
{
    QList<TranscriptLine> out;
    // Seconds are truncated to whole milliseconds; with before = 1.5, `from` is the moment minus
    // 1500 ms.
    const qint64 from = moment.toMSecsSinceEpoch() - qint64(before * 1000.0);
    const qint64 to = moment.toMSecsSinceEpoch() + qint64(after * 1000.0);
    // A day holds tens of thousands of lines: the time window, a number comparison,
    // rules most of them out before any name is compared.
    for (const TranscriptLine& line : m_lines) {
        const qint64 start = line.start.toMSecsSinceEpoch();
        // hasStart() keeps year-1 starts out even when the window reaches that far back. m_lines
        // is already sorted, so the output comes out start ascending.
        if (start >= from && start <= to && line.hasStart() && cameraMatches(line.camera, camera))
            out.append(line);
    }
    return out;
}

bool TranscriptStore::hasAnySpeech(const QString& camera) const
{
    // Unlike near, this counts lines without a readable start too.
    return std::any_of(m_lines.cbegin(), m_lines.cend(),
                       [&](const TranscriptLine& line) { return cameraMatches(line.camera, camera); });
}

QSet<QString> TranscriptStore::camerasWithSpeech() const
{
    QSet<QString> names;
    // Inserts exact names with no matching, including the default name for records without a
    // camera.
    for (const TranscriptLine& line : m_lines)
        names.insert(line.camera);
    return names;
}

QString TranscriptStore::speechCameraListText() const
{
    const QSet<QString> names = camerasWithSpeech();
    if (names.isEmpty())
        return QStringLiteral("无");
    QList<QString> sorted(names.cbegin(), names.cend());
    // Code-point order: compare the UTF-32 forms (UTF-16 order differs above U+FFFF).
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    return sorted.join(QStringLiteral("、"));
}
