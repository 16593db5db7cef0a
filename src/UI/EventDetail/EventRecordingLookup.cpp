/*
 * Finds the clip and the offset into it that hold an event's moment, for the event dialog.
 * lookUpEventRecording answers at once with an empty or notice-only result when there is no event,
 * no timestamp or no matching camera folder. Otherwise it gathers the clips of the moment's local
 * day, falling back to the first day the library lists for the folder, and lets the library probe
 * the clip that may hold the moment. After the probe, locateIn turns PlaybackSeekMath::locate into
 * a clip, an offset and an optional notice.
 */
#include "UI/EventDetail/EventRecordingLookup.h"

#include "Playback/PlaybackSeekMath.h"
#include "Playback/RecordingLibrary.h"

namespace {

// A gap up to this many seconds is played without a notice.
constexpr double kSilentGap = 2.0;

QDateTime localDayStart(const QDateTime& moment)
{
    return moment.toLocalTime().date().startOfDay();
}

EventRecording locateIn(const QList<RecordingClip>& clips, const QDateTime& moment, const QString& folder)
{
    EventRecording found;
    const auto located = PlaybackSeekMath::locate(clips, moment);
    if (!located) {
        found.notice = QStringLiteral("%1 当天没有「%2」的录像。")
                           .arg(moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")), folder);
        return found;
    }
    found.clip = located->clip;
    found.offset = located->offset;
    // Gaps up to kSilentGap pass quietly; a gap of 5 s, for example, adds the notice with gapText
    // of 5 filled in.
    if (located->gap > kSilentGap)
        found.notice = QStringLiteral("事发时刻落在未录制的空档里，已跳到最近的一段（相差约 %1）。")
                           .arg(PlaybackSeekMath::gapText(located->gap));
    return found;
}

}  // namespace

void lookUpEventRecording(RecordingLibrary& library, const AIEvent* event, QObject* context,
                          std::function<void(const EventRecording&)> done)
{
    EventRecording found;
    if (!event) {
        done(found);
        return;
    }
    if (!event->timestamp) {
        found.notice = QStringLiteral("这条事件没有时间戳，无法定位录像。");
        done(found);
        return;
    }
    const auto folder = PlaybackSeekMath::matchCamera(library.cameras(), event->cameraName);
    if (!folder) {
        found.notice = QStringLiteral("「%1」没有录像目录 —— 它可能未纳入录制服务。").arg(event->cameraName);
        done(found);
        return;
    }
    const QDateTime moment = *event->timestamp;
    // The day starts at local midnight, so a moment just after midnight local time reads that
    // local day's clips, not the UTC day's.
    QDateTime day = localDayStart(moment);
    QList<RecordingClip> clips = library.clips(*folder, day);
    if (clips.isEmpty()) {
        // The folder's newest day, even when an older one lies nearer the moment.
        const QList<QDateTime> days = library.dates(*folder);
        if (!days.isEmpty()) {
            day = localDayStart(days.first());
            clips = library.clips(*folder, day);
        }
    }
    library.probeClipHoldingThen(clips, moment, context, [&library, folder = *folder, day, moment, done] {
        // The day's clips are read again rather than reusing the list captured above, so locate
        // sees the library as it stands after the probe.
        done(locateIn(library.clips(folder, day), moment, folder));
    });
}
