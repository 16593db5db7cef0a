#pragma once

#include "Playback/PlaybackSeekRequest.h"

#include <QWidget>

#include <optional>

class ClipListPanel;
class DayTimelinePanel;
class DeviceStore;
class PlaybackController;
class PlaybackHeader;
class PlaybackNoticeBar;
class PlaybackViewModel;
class QMessageBox;
class RefreshWithNextPicture;
class RecordingLibrary;
class ScrubBar;
class TransportBar;
class VideoSurface;

// The playback screen: one camera and day at a time, the day's clips beside the player,
// transport bar, clip scrubber and day timeline. Opens at a camera and moment for each
// new seek request (resolved when the screen first appears, at once afterwards). While
// it is shown, space, ← and → anywhere in its window drive the player, except in a text
// field the user types in.
class PlaybackView : public QWidget {
    Q_OBJECT

public:
    PlaybackView(DeviceStore* store, RecordingLibrary* library, const std::optional<PlaybackSeekRequest>& seekRequest,
                 QWidget* parent = nullptr);
    ~PlaybackView() override;

    void setSeekRequest(const std::optional<PlaybackSeekRequest>& request);
    // The request most recently taken up, if any.
    const std::optional<PlaybackSeekRequest>& appliedRequest() const { return m_applied; }

    PlaybackController* controller() const { return m_controller; }
    PlaybackViewModel* playback() const { return m_playback; }
    PlaybackHeader* header() const { return m_header; }
    PlaybackNoticeBar* noticeBar() const { return m_noticeBar; }
    ClipListPanel* clipList() const { return m_clipList; }
    VideoSurface* videoSurface() const { return m_surface; }
    TransportBar* transportBar() const { return m_transport; }
    ScrubBar* clipScrubber() const { return m_scrubber; }
    DayTimelinePanel* dayTimeline() const { return m_timeline; }
    RefreshWithNextPicture* positionRefresh() const { return m_positionRefresh; }
    // The trash confirmation while it is open.
    QMessageBox* trashConfirmation() const { return m_confirmation; }

signals:
    void seekRequestApplied(const PlaybackSeekRequest& request);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshAll();
    void refreshPosition();
    void refreshScrubber();
    void askTrash();
    // A field the user types text into keeps the screen's keys (space, arrows).
    static bool isTypingField(const QWidget* widget);

    DeviceStore* m_store;
    RecordingLibrary* m_library;
    PlaybackViewModel* m_playback;
    PlaybackController* m_controller;
    std::optional<PlaybackSeekRequest> m_request;
    std::optional<PlaybackSeekRequest> m_applied;
    bool m_shown = false;
    PlaybackHeader* m_header;
    PlaybackNoticeBar* m_noticeBar;
    ClipListPanel* m_clipList;
    VideoSurface* m_surface;
    TransportBar* m_transport;
    ScrubBar* m_scrubber;
    DayTimelinePanel* m_timeline;
    QMessageBox* m_confirmation = nullptr;
    RefreshWithNextPicture* m_positionRefresh;
};
