/*
 * Pure functions for picking a camera folder and a clip for a moment. locate and hitTest both scan
 * the clips in list order for one whose span holds the moment, and fall back to nearest(), which
 * measures every start against the moment. gapText and gapTextWithHours turn the remaining
 * distance into notice text.
 */
#include "Playback/PlaybackSeekMath.h"

#include <cmath>

namespace PlaybackSeekMath {

namespace {

// Signed and at millisecond resolution: positive when `to` is later, so from 08:00:00 to
// 08:00:01.500 gives 1.5 and the reverse gives -1.5.
double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

// The clip whose start is nearest to the moment; the earlier clip on equal distances.
std::optional<std::pair<RecordingClip, double>> nearest(const QList<RecordingClip>& clips, const QDateTime& moment,
                                                        bool skipEmpty)
{
    std::optional<std::pair<RecordingClip, double>> best;
    for (const RecordingClip& clip : clips) {
        if (skipEmpty && clip.isEmpty())
            continue;
        const double distance = std::fabs(secondsBetween(clip.start, moment));
        // The strict comparison keeps the first clip met on equal distances, so for a moment at
        // 08:00:30 between starts 08:00:00 and 08:01:00 (both 30 s away) the first in the list
        // wins.
        if (!best || distance < best->second)
            best = std::make_pair(clip, distance);
    }
    return best;
}

}  // namespace

std::optional<QString> matchCamera(const QStringList& folders, const QString& asked)
{
    if (asked.isEmpty())
        return std::nullopt;
    // An exact name is looked for before any containment, so with folders "cam10" then "cam1",
    // asking "cam1" gets "cam1" and not the earlier "cam10".
    if (folders.contains(asked))
        return asked;
    for (const QString& folder : folders) {
        if (!folder.isEmpty() && (folder.contains(asked) || asked.contains(folder)))
            return folder;
    }
    return std::nullopt;
}

std::optional<Located> locate(const QList<RecordingClip>& clips, const QDateTime& moment)
{
    for (const RecordingClip& clip : clips) {
        if (clip.isEmpty())
            continue;
        // A missing or non-positive length counts as 15 s, so a clip starting 08:00:00 with no
        // known length holds a moment at 08:00:10 at offset 10.
        const double length = clip.duration && *clip.duration > 0 ? *clip.duration : kUnknownLocateLength;
        const double into = secondsBetween(clip.start, moment);
        // One second of slack before the start: a moment 0.5 s before it still counts as inside,
        // with the offset clamped to 0.
        if (into >= -1.0 && into <= length)
            return Located{clip, std::max(into, 0.0), 0, true};
    }
    // No clip holds the moment: the nearest non-empty start is reported with its distance as the
    // gap and offset 0.
    const auto best = nearest(clips, moment, true);
    if (!best)
        return std::nullopt;
    return Located{best->first, 0, best->second, false};
}

QString gapText(double seconds)
{
    // Whole seconds below a minute, else whole minutes, so 45 gives "45 秒" and 600 gives "10 分钟".
    if (seconds < 60)
        return QString::asprintf("%.0f 秒", seconds);
    return QString::asprintf("%.0f 分钟", seconds / 60.0);
}

QString gapTextWithHours(double seconds)
{
    // Minutes are rounded half away from zero before the hour test, so 3599 s gives 60 minutes and
    // "1 小时", and 5430 s (90.5 min) gives 91 and "1 小时 31 分钟".
    const long long minutes = std::llround(seconds / 60.0);
    if (minutes < 60)
        return gapText(seconds);
    if (minutes % 60 == 0)
        return QString::asprintf("%lld 小时", minutes / 60);
    return QString::asprintf("%lld 小时 %lld 分钟", minutes / 60, minutes % 60);
}

std::optional<std::pair<RecordingClip, double>> hitTest(const QList<RecordingClip>& clips, const QDateTime& moment)
{
    for (const RecordingClip& clip : clips) {
        // No slack before the start and no assumed length here: an unknown length is 0, so only
        // the exact start hits, and empty clips count as well.
        const double length = clip.duration.value_or(0);
        const double into = secondsBetween(clip.start, moment);
        if (into >= 0 && into <= length)
            return std::make_pair(clip, into);
    }
    const auto best = nearest(clips, moment, false);
    if (!best)
        return std::nullopt;
    return std::make_pair(best->first, 0.0);
}

std::optional<RecordingClip> lastStartingBefore(const QList<RecordingClip>& clips, const QDateTime& moment)
{
    std::optional<RecordingClip> last;
    for (const RecordingClip& clip : clips) {
        // The last match in list order wins; on a start-ascending list that is the latest start at
        // or before the moment.
        if (clip.start <= moment && !clip.isEmpty())
            last = clip;
    }
    return last;
}

}  // namespace PlaybackSeekMath
