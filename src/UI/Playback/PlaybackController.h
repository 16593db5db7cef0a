#pragma once

#include "Playback/PlaybackSeekRequest.h"
#include "Playback/RecordingClip.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class PlaybackViewModel;
class RecordingLibrary;

// The playback screen's state and change rules, without widgets: which camera, day and
// clip are shown, selection of the newest/next/previous clip, automatic advance,
// resolving seek requests, scrubbing, length probes of the shown day and the trash
// confirmation. The widgets bind to it. GUI thread only.
class PlaybackController : public QObject {
    Q_OBJECT

public:
    PlaybackController(RecordingLibrary* library, PlaybackViewModel* playback, QObject* parent = nullptr);

    RecordingLibrary* library() const { return m_library; }
    PlaybackViewModel* playback() const { return m_playback; }

    const std::optional<QString>& selectedCamera() const { return m_selectedCamera; }
    const QDateTime& selectedDay() const { return m_selectedDay; }
    const std::optional<QString>& selectedClipID() const { return m_selectedClipID; }
    bool autoAdvance() const { return m_autoAdvance; }
    bool suppressAutoPlay() const { return m_suppressAutoPlay; }
    bool skipNextSelectionLoad() const { return m_skipNextSelectionLoad; }
    bool timelineDragging() const { return m_timelineDragging; }
    const std::optional<QDateTime>& timelineReadout() const { return m_timelineReadout; }
    bool didInit() const { return m_didInit; }
    const std::optional<RecordingClip>& pendingTrash() const { return m_pendingTrash; }
    const std::optional<QString>& notice() const { return m_notice; }
    // A seek waits for the length of the clip that may hold its moment.
    bool isLocating() const { return m_locating; }

    // The shown camera's clips of the shown day (none without a camera), start ascending.
    QList<RecordingClip> dayClips() const;
    // The shown camera's days, newest first (every camera's without one).
    QList<QDateTime> shownDays() const;
    QDateTime dayStart() const;

    // Each change runs its rule only when the value changes.
    void setSelectedCamera(const std::optional<QString>& camera);
    void setSelectedDay(const QDateTime& day);
    void setSelectedClipID(const std::optional<QString>& id);
    void setAutoAdvance(bool on);
    void setNotice(const std::optional<QString>& notice);
    void setTimelineReadout(const std::optional<QDateTime>& moment);

    // Shown (not spontaneously): rescans and runs the first-appearance or later rules.
    void appear(const std::optional<PlaybackSeekRequest>& request);
    // Hidden: the player stops.
    void disappear();
    void applySeek(const PlaybackSeekRequest& request);

    void selectNewestClip(bool autoplay);
    void handlePlaybackEnded();
    void playNext();
    void playPrev();
    void play(const RecordingClip& clip, double offset);
    // Rescan, then keep the current clip or select the day's newest paused.
    void refresh();

    // Shows the clip file in the file manager; when nothing can show it, the notice says so.
    void reveal(const QString& path);

    void requestTrash(const RecordingClip& clip);
    void confirmTrash();
    void cancelTrash();

    // The clip scrubber's drag.
    void scrubBegan();
    void scrubChanged(double fraction);
    void scrubEnded(double fraction);
    // The day timeline's press or drag at a moment.
    void scrubToMoment(const QDateTime& moment, bool isFinal);
    std::optional<std::pair<RecordingClip, double>> hitTest(const QDateTime& moment) const;
    QString readoutText() const;

    // Camera name and day start, the key of the shown day's length probes.
    QString probeKey() const;

signals:
    void selectionChanged();       // camera, day or clip
    void dayClipsChanged();        // the shown day's list may differ
    void noticeChanged();
    void pendingTrashChanged();
    void autoAdvanceChanged(bool on);
    void readoutChanged();
    void scrollToClip(const QString& id);
    void locatingChanged();

private:
    void locate(const QDateTime& moment, const QString& camera);
    void finishLocate(const QList<RecordingClip>& clips, const QDateTime& moment,
                      const std::optional<QString>& dayNotice);
    void setLocating(bool locating);
    void cancelLocating();
    void runProbes(bool always = false);
    void cameraChanged();
    void dayChanged();
    void clipIDChanged();

    RecordingLibrary* m_library;
    PlaybackViewModel* m_playback;
    std::optional<QString> m_selectedCamera;
    QDateTime m_selectedDay;
    std::optional<QString> m_selectedClipID;
    bool m_autoAdvance = true;
    bool m_suppressAutoPlay = false;
    bool m_skipNextSelectionLoad = false;
    bool m_wasPlayingBeforeScrub = false;
    bool m_timelineDragging = false;
    std::optional<QDateTime> m_timelineReadout;
    bool m_didInit = false;
    std::optional<RecordingClip> m_pendingTrash;
    std::optional<QString> m_notice;
    bool m_rulesQuiet = false;  // the seek sets camera and day itself
    QString m_probedKey;
    bool m_locating = false;
    quint64 m_locateSerial = 0;  // a probe's answer counts only for the newest seek
};
