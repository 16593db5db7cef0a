#pragma once

#include "Analysis/AIEvent.h"
#include "Playback/PlaybackViewModel.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class EventTextPane;
class EventVideoPane;
class QLabel;
class QToolButton;
class RecordingLibrary;
class ThumbLoader;
class TranscriptStore;

// What the dialog uses besides the event list; each part absent takes the program's own.
struct EventDetailParts {
    std::unique_ptr<PlaybackViewModel> playback;                  // the libav player
    QString transcriptRoot;                                       // TranscriptStore::defaultRoot()
    ThumbLoader* thumbs = nullptr;                                // ThumbLoader::shared()
    std::function<std::optional<QUrl>(const QString&)> frameURL;  // the gateway's snapshot addresses
    std::function<bool()> signedIn;  // the gateway's session; with frameURL given and this unset: always
};

// One AI event of a list in a window-modal dialog: the recording of its camera around
// its moment, the speech transcript of its Beijing day and its details, stepping to the
// previous or next event of the list, and a hand-over of the moment to the playback
// screen. Every opening is a new dialog with its own player and transcript store; every
// way of closing stops the player. It writes nothing.
class EventDetailDialog : public QDialog {
    Q_OBJECT

public:
    using OpenInPlayback = std::function<void(const QString& camera, const QDateTime& moment)>;

    EventDetailDialog(const QList<AIEvent>& events, int index, RecordingLibrary* library, OpenInPlayback onOpenInPlayback,
                      QWidget* parent = nullptr, EventDetailParts parts = {});
    ~EventDetailDialog() override;

    // Opens a new dialog over `parent`'s window (deleted when closed) and returns it.
    static EventDetailDialog* open(QWidget* parent, const QList<AIEvent>& events, int index, RecordingLibrary* library,
                                   OpenInPlayback onOpenInPlayback);

    int index() const { return m_index; }
    const AIEvent* event() const;
    const std::optional<QString>& notice() const { return m_notice; }
    // The first instant of the Beijing day holding the shown event's moment (else now).
    QDateTime transcriptDay() const;

    // Moves by `step` when the result stays inside the list (no wrap-around).
    void stepEvent(int step);

    PlaybackViewModel* playback() const { return m_playback.get(); }
    TranscriptStore* transcripts() const { return m_transcripts; }
    EventVideoPane* videoPane() const { return m_video; }
    EventTextPane* textPane() const { return m_text; }
    QLabel* cameraChip() const { return m_cameraChip; }
    QLabel* positionText() const { return m_position; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* handOverButton() const { return m_handOver; }
    QToolButton* closeButton() const { return m_close; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeHeader();
    void refreshHeader();
    void loadCurrentEvent();
    void loadTranscriptsIfDayChanged();
    void setNotice(const std::optional<QString>& notice);

    QList<AIEvent> m_events;
    RecordingLibrary* m_library;
    OpenInPlayback m_onOpenInPlayback;
    std::unique_ptr<PlaybackViewModel> m_playback;
    TranscriptStore* m_transcripts;
    int m_index = 0;
    std::optional<QString> m_notice;
    quint64 m_lookupSerial = 0;  // only the newest lookup's answer is applied
    bool m_didInit = false;
    std::optional<QDateTime> m_transcriptDayLoaded;

    QLabel* m_cameraChip = nullptr;
    QLabel* m_when = nullptr;
    QWidget* m_navigation = nullptr;
    QLabel* m_position = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_handOver = nullptr;
    QToolButton* m_close = nullptr;
    EventVideoPane* m_video = nullptr;
    EventTextPane* m_text = nullptr;
};
