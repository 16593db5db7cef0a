/*
 * Holds the playback screen's selection of camera, day and clip, and drives the PlaybackViewModel
 * from it. Setters emit signals for the widgets, then run follow-up rules: a camera change moves
 * to its newest day, a day change picks its newest clip, and a clip change loads that clip.
 * m_rulesQuiet lets appear and locate set camera and day together without those rules firing in
 * between. m_skipNextSelectionLoad and m_suppressAutoPlay tell clipIDChanged to skip, or pause,
 * the load that follows a selection. Seeks wait on the library's length probe, and m_locateSerial
 * drops answers that arrive after a newer seek or a cancel.
 */
#include "UI/Playback/PlaybackController.h"

#include "Playback/PlaybackViewModel.h"
#include "Playback/RecordingLibrary.h"
#include "Playback/PlaybackSeekMath.h"
#include "UI/Playback/FileReveal.h"

#include <algorithm>
#include <memory>

namespace {

QString dayText(const QDateTime& day)
{
    return day.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

QString clockText(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

// Compares calendar dates in local time, so two times on the same local day match even if their
// UTC dates differ.
bool sameDay(const QDateTime& a, const QDateTime& b)
{
    return a.toLocalTime().date() == b.toLocalTime().date();
}

// Linear scan by id that returns a copy of the first match, or nullopt when none matches.
std::optional<RecordingClip> findClip(const QList<RecordingClip>& clips, const QString& id)
{
    for (const RecordingClip& clip : clips) {
        if (clip.id == id)
            return clip;
    }
    return std::nullopt;
}

}  // namespace

PlaybackController::PlaybackController(RecordingLibrary* library, PlaybackViewModel* playback, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_playback(playback)
    , m_selectedDay(QDate::currentDate().startOfDay())
{
    // Any library rescan or trash reaches the widgets as a possible change of the shown day's
    // list.
    connect(m_library, &RecordingLibrary::clipsChanged, this, &PlaybackController::dayClipsChanged);
}

QList<RecordingClip> PlaybackController::dayClips() const
{
    if (!m_selectedCamera)
        return {};
    return m_library->clips(*m_selectedCamera, m_selectedDay);
}

QList<QDateTime> PlaybackController::shownDays() const
{
    return m_library->dates(m_selectedCamera);
}

QDateTime PlaybackController::dayStart() const
{
    // Normalises whatever time m_selectedDay holds to local midnight, so a day from the menu and
    // one from the date editor give the same start.
    return m_selectedDay.toLocalTime().date().startOfDay();
}

void PlaybackController::setSelectedCamera(const std::optional<QString>& camera)
{
    if (camera == m_selectedCamera)
        return;
    m_selectedCamera = camera;
    // Under m_rulesQuiet the caller is setting camera and day itself, so a pending seek is not
    // cancelled and the newest-day rule does not run. Probes still run.
    if (!m_rulesQuiet)
        cancelLocating();
    emit selectionChanged();
    emit dayClipsChanged();
    if (!m_rulesQuiet)
        cameraChanged();
    runProbes();
}

void PlaybackController::setSelectedDay(const QDateTime& day)
{
    if (day == m_selectedDay)
        return;
    m_selectedDay = day;
    if (!m_rulesQuiet)
        cancelLocating();
    emit selectionChanged();
    emit dayClipsChanged();
    if (!m_rulesQuiet)
        dayChanged();
    runProbes();
}

void PlaybackController::setSelectedClipID(const std::optional<QString>& id)
{
    if (id == m_selectedClipID)
        return;
    m_selectedClipID = id;
    // Only a real choice cancels a running seek. Clearing to nullopt is what locate itself does
    // while it waits.
    if (id)
        cancelLocating();
    emit selectionChanged();
    if (id)
        emit scrollToClip(*id);
    // Runs even for nullopt, where clipIDChanged still consumes a pending skip flag.
    clipIDChanged();
}

void PlaybackController::setAutoAdvance(bool on)
{
    if (on == m_autoAdvance)
        return;
    m_autoAdvance = on;
    emit autoAdvanceChanged(on);
}

void PlaybackController::setNotice(const std::optional<QString>& notice)
{
    if (notice == m_notice)
        return;
    m_notice = notice;
    emit noticeChanged();
}

void PlaybackController::setTimelineReadout(const std::optional<QDateTime>& moment)
{
    if (moment == m_timelineReadout)
        return;
    m_timelineReadout = moment;
    emit readoutChanged();
}

void PlaybackController::cameraChanged()
{
    setNotice(std::nullopt);
    const auto days = shownDays();
    if (!days.isEmpty()) {
        // Quiet while switching to the newest day, so dayChanged does not also pick a clip; the
        // single selectNewestClip below does that.
        m_rulesQuiet = true;
        setSelectedDay(days.first());
        m_rulesQuiet = false;
    }
    selectNewestClip(true);
}

void PlaybackController::dayChanged()
{
    selectNewestClip(true);
}

void PlaybackController::clipIDChanged()
{
    // play and scrubToMoment set this flag because they load the clip themselves at their own
    // offset. Without it, the clip would load a second time from 0.
    if (m_skipNextSelectionLoad) {
        m_skipNextSelectionLoad = false;
        return;
    }
    if (!m_selectedClipID)
        return;
    const auto clip = findClip(m_library->clips(), *m_selectedClipID);
    if (!clip)
        return;
    // The suppress flag is one-shot: it is read and cleared here, so selectNewestClip(false)
    // pauses only the load it caused.
    const bool suppress = m_suppressAutoPlay;
    m_suppressAutoPlay = false;
    m_playback->load(*clip, 0, !suppress);
}

void PlaybackController::appear(const std::optional<PlaybackSeekRequest>& request)
{
    const auto daysBefore = shownDays();
    // Whether the user was on the newest day is judged before the rescan. If the rescan finds a
    // newer day, appear moves there; otherwise it keeps the chosen day and only rechecks the clip.
    const bool onNewestDay = daysBefore.isEmpty() || sameDay(daysBefore.first(), m_selectedDay);
    m_library->rescan();
    emit dayClipsChanged();

    if (m_didInit) {
        const auto days = shownDays();
        if (onNewestDay && !days.isEmpty() && !sameDay(days.first(), m_selectedDay)) {
            setSelectedDay(days.first());
        } else {
            selectNewestClip(false);
        }
        runProbes(true);
        return;
    }

    m_didInit = true;
    // The ended callback is installed only once, on the first appearance.
    m_playback->onEnded = [this] { handlePlaybackEnded(); };
    if (request) {
        applySeek(*request);
        runProbes(true);
        return;
    }
    std::optional<QString> busiest;
    // Picks the camera with the most clips. Because most starts at -1, a camera with zero clips
    // still wins when it is the only one, and on a tie the first in cameras() order stays.
    int most = -1;
    for (const QString& camera : m_library->cameras()) {
        const int count = m_library->usage().value(camera).count;
        if (count > most) {
            most = count;
            busiest = camera;
        }
    }
    // Quiet so the camera and day setters do not each select a clip; one selectNewestClip runs
    // after both are set.
    m_rulesQuiet = true;
    setSelectedCamera(busiest);
    if (busiest) {
        const auto days = m_library->dates(busiest);
        if (!days.isEmpty())
            setSelectedDay(days.first());
    }
    m_rulesQuiet = false;
    selectNewestClip(true);
    runProbes(true);
}

void PlaybackController::disappear()
{
    cancelLocating();
    m_playback->stop();
}

void PlaybackController::selectNewestClip(bool autoplay)
{
    const QList<RecordingClip> clips = dayClips();
    const auto& current = m_playback->current();
    // A playing clip that belongs to the shown day is kept, so a rescan or refresh does not
    // restart it.
    if (current && findClip(clips, current->id))
        return;
    if (!clips.isEmpty()) {
        const RecordingClip& newest = clips.last();
        // setSelectedClipID would return early on an unchanged id without loading, so the newest
        // clip is loaded directly.
        if (m_selectedClipID == newest.id) {
            m_playback->load(newest, 0, autoplay);
            return;
        }
        if (!autoplay)
            m_suppressAutoPlay = true;
        setSelectedClipID(newest.id);
        return;
    }
    // An empty day stops the player and clears the selection.
    m_playback->stop();
    setSelectedClipID(std::nullopt);
}

void PlaybackController::handlePlaybackEnded()
{
    if (!m_autoAdvance || !m_playback->current())
        return;
    const QList<RecordingClip> clips = dayClips();
    const QString id = m_playback->current()->id;
    // The bound i + 1 < size leaves out the last clip, so playback stops at the day's end. A
    // current clip that is not in the day's list does nothing.
    for (qsizetype i = 0; i + 1 < clips.size(); ++i) {
        if (clips.at(i).id == id) {
            setSelectedClipID(clips.at(i + 1).id);
            return;
        }
    }
}

void PlaybackController::playNext()
{
    if (!m_playback->current())
        return;
    const QList<RecordingClip> clips = dayClips();
    for (qsizetype i = 0; i + 1 < clips.size(); ++i) {
        if (clips.at(i).id == m_playback->current()->id) {
            setSelectedClipID(clips.at(i + 1).id);
            return;
        }
    }
}

void PlaybackController::playPrev()
{
    if (!m_playback->current())
        return;
    const QList<RecordingClip> clips = dayClips();
    // Starts at 1, so the first clip has no previous.
    for (qsizetype i = 1; i < clips.size(); ++i) {
        if (clips.at(i).id == m_playback->current()->id) {
            setSelectedClipID(clips.at(i - 1).id);
            return;
        }
    }
}

void PlaybackController::play(const RecordingClip& clip, double offset)
{
    if (m_selectedClipID != clip.id) {
        // Set before selecting, so clipIDChanged skips its own load from 0; the load below uses
        // the offset and plays.
        m_skipNextSelectionLoad = true;
        setSelectedClipID(clip.id);
        // Clears any suppress flag that clipIDChanged left unconsumed, because it returned early
        // on the skip.
        m_suppressAutoPlay = false;
    }
    m_playback->load(clip, offset, true);
}

void PlaybackController::refresh()
{
    m_library->rescan();
    emit dayClipsChanged();
    selectNewestClip(false);
}

void PlaybackController::applySeek(const PlaybackSeekRequest& request)
{
    setNotice(std::nullopt);
    // No match leaves the selection unchanged and shows a notice naming the requested camera.
    const auto camera = PlaybackSeekMath::matchCamera(m_library->cameras(), request.camera);
    if (!camera) {
        setNotice(QStringLiteral("「") + request.camera + QStringLiteral("」没有录像记录 —— 它可能未纳入录制服务，") +
                  QStringLiteral("左侧可切换其它摄像头回看。"));
        return;
    }
    locate(request.moment, *camera);
}

void PlaybackController::locate(const QDateTime& moment, const QString& camera)
{
    // The day is the moment's local day. Without clips that day, the camera's newest day is used
    // and dayNotice says so; with no days at all, nothing changes.
    QDateTime day = moment.toLocalTime().date().startOfDay();
    QList<RecordingClip> clips = m_library->clips(camera, day);
    std::optional<QString> dayNotice;
    if (clips.isEmpty()) {
        const auto days = m_library->dates(camera);
        if (days.isEmpty())
            return;
        dayNotice = dayText(day) + QStringLiteral(" 当天没有「") + camera + QStringLiteral("」的录像，") +
                    QStringLiteral("已切到 ") + dayText(days.first()) + QStringLiteral("。");
        day = days.first();
        clips = m_library->clips(camera, day);
    }

    // Quiet, because the seek chooses the clip: cancelLocating and the newest-clip rule must not
    // run here.
    m_rulesQuiet = true;
    setSelectedCamera(camera);
    setSelectedDay(day);
    m_rulesQuiet = false;

    // Each locate takes a new serial, and cancelLocating also bumps it, so an older locate's
    // callback sees a mismatch and drops its answer.
    const quint64 serial = ++m_locateSerial;
    // Records whether the probe answered synchronously inside probeClipHoldingThen; in that case
    // the waiting state below must not be entered.
    const auto answered = std::make_shared<bool>(false);
    m_library->probeClipHoldingThen(clips, moment, this, [this, serial, moment, camera, day, dayNotice, answered] {
        *answered = true;
        if (serial != m_locateSerial)
            return;  // another seek or the user's own choice came first
        setLocating(false);
        // The clips are read from the library again at answer time, rather than reusing the list
        // taken before the probe.
        finishLocate(m_library->clips(camera, day), moment, dayNotice);
    });
    if (*answered || serial != m_locateSerial)
        return;
    // The clip that may hold the moment is being measured: nothing of another clip
    // stays on screen meanwhile.
    m_playback->stop();
    // Clears any pending skip so the nullopt selection below does not consume it, leaving the next
    // real selection to load normally.
    m_skipNextSelectionLoad = false;
    setSelectedClipID(std::nullopt);
    setLocating(true);
}

void PlaybackController::finishLocate(const QList<RecordingClip>& clips, const QDateTime& moment,
                                      const std::optional<QString>& dayNotice)
{
    const auto located = PlaybackSeekMath::locate(clips, moment);
    if (!located) {
        setNotice(dayNotice);
        return;
    }
    play(located->clip, located->offset);
    // A moment inside a clip, or within 2 seconds of one, counts as found. A larger gap adds a
    // message giving the gap, placed after any day notice with a space between.
    if (located->inside || located->gap <= 2.0) {
        setNotice(dayNotice);
        return;
    }
    const QString message = QStringLiteral("事发时刻没有录像，已跳到最近的片段（相差约 ") +
                            PlaybackSeekMath::gapTextWithHours(located->gap) + QStringLiteral("）。");
    setNotice(dayNotice ? *dayNotice + u' ' + message : message);
}

void PlaybackController::setLocating(bool locating)
{
    if (locating == m_locating)
        return;
    m_locating = locating;
    emit locatingChanged();
}

void PlaybackController::cancelLocating()
{
    if (!m_locating)
        return;
    // Bumping the serial makes the pending probe's answer count as stale.
    ++m_locateSerial;
    setLocating(false);
}

void PlaybackController::reveal(const QString& path)
{
    // The controller is the context, so a failure reported after it is destroyed sets no notice.
    revealFile(path, this, [this](const QString& text) { setNotice(text); });
}

void PlaybackController::requestTrash(const RecordingClip& clip)
{
    m_pendingTrash = clip;
    emit pendingTrashChanged();
}

void PlaybackController::confirmTrash()
{
    if (!m_pendingTrash)
        return;
    const RecordingClip clip = *m_pendingTrash;
    // Stops the player first when the trashed clip is the one playing.
    if (m_playback->current() && m_playback->current()->id == clip.id)
        m_playback->stop();
    m_library->trash(clip);
    emit dayClipsChanged();
    // With the selection cleared, selectNewestClip cannot hit the unchanged-id path, so any clip
    // it picks goes through setSelectedClipID and loads paused.
    setSelectedClipID(std::nullopt);
    selectNewestClip(false);
    cancelTrash();
}

void PlaybackController::cancelTrash()
{
    if (!m_pendingTrash)
        return;
    m_pendingTrash.reset();
    emit pendingTrashChanged();
}

void PlaybackController::scrubBegan()
{
    m_wasPlayingBeforeScrub = m_playback->isPlaying();
    m_playback->setScrubbing(true);
}

void PlaybackController::scrubChanged(double fraction)
{
    // The fraction is of the clip's duration: 0.25 of a 120 s clip seeks to 30 s.
    m_playback->seek(fraction * m_playback->duration());
}

void PlaybackController::scrubEnded(double fraction)
{
    m_playback->setScrubbing(false);
    m_playback->seek(fraction * m_playback->duration());
    if (m_wasPlayingBeforeScrub)
        m_playback->play();
}

std::optional<std::pair<RecordingClip, double>> PlaybackController::hitTest(const QDateTime& moment) const
{
    return PlaybackSeekMath::hitTest(dayClips(), moment);
}

void PlaybackController::scrubToMoment(const QDateTime& moment, bool isFinal)
{
    const auto hit = hitTest(moment);
    if (!hit) {
        // Mend: a drag that began on clips still ends, even if the day emptied meanwhile.
        if (isFinal && m_timelineDragging) {
            m_timelineDragging = false;
            m_playback->setScrubbing(false);
            emit readoutChanged();
        }
        return;
    }
    // The first hit of a drag records whether the player was playing and enters scrubbing; later
    // hits only seek.
    if (!m_timelineDragging) {
        m_timelineDragging = true;
        m_wasPlayingBeforeScrub = m_playback->isPlaying();
        m_playback->setScrubbing(true);
        emit readoutChanged();
    }
    const auto& [clip, offset] = *hit;
    if (m_playback->current() && m_playback->current()->id == clip.id) {
        m_playback->seek(offset);
    } else {
        if (m_selectedClipID != clip.id) {
            m_skipNextSelectionLoad = true;
            setSelectedClipID(clip.id);
            m_suppressAutoPlay = false;
        }
        // Loads paused at the offset. Playback resumes only on release, and only if it was playing
        // when the drag began.
        m_playback->load(clip, offset, false);
    }
    if (isFinal) {
        m_timelineDragging = false;
        // The position is read before scrubbing ends and sought again afterwards, so the player
        // stays where the drag left it.
        const double position = m_playback->position();
        m_playback->setScrubbing(false);
        m_playback->seek(position);
        if (m_wasPlayingBeforeScrub)
            m_playback->play();
        emit readoutChanged();
    }
}

QString PlaybackController::readoutText() const
{
    // Chooses the text in this order: a drag's moment prefixed with 定位, then a hover moment, then
    // the current clip's start plus the played seconds, then a placeholder. For example, a clip
    // starting at 10:00:00 at position 75.5 gives 10:01:15.
    if (m_timelineDragging && m_timelineReadout)
        return QStringLiteral("定位 ") + clockText(*m_timelineReadout);
    if (m_timelineReadout)
        return clockText(*m_timelineReadout);
    if (const auto& current = m_playback->current())
        return clockText(current->start.addMSecs(qint64(m_playback->position() * 1000.0)));
    return QStringLiteral("--:--:--");
}

QString PlaybackController::probeKey() const
{
    // For example, camera "A" gives "A|" followed by the day start in epoch seconds; with no
    // camera the name before the bar is empty.
    return m_selectedCamera.value_or(QString()) + u'|' + QString::number(dayStart().toSecsSinceEpoch());
}

void PlaybackController::runProbes(bool always)
{
    const QString key = probeKey();
    // Probes run once per camera and day unless always is set, as appear and locate's callers do
    // after a rescan.
    if (key == m_probedKey && !always)
        return;
    m_probedKey = key;
    m_library->probeDurations(dayClips());
}
