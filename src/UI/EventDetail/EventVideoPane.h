#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PlaybackViewModel;
class PlayerPictureView;
class QLabel;
class QStackedWidget;
class QToolButton;
class ScrubBar;

// The event dialog's video column: the picture on black (or a placeholder with the
// lookup's notice), a failure panel and a clip badge over it, the notice bar while a
// clip plays after a gap, the transport bar and the clip scrubber. It follows the
// player model's published values and reports the notice bar's close button.
class EventVideoPane : public QWidget {
    Q_OBJECT

public:
    explicit EventVideoPane(PlaybackViewModel* playback, QWidget* parent = nullptr);

    static QList<float> rates();

    void setNotice(const std::optional<QString>& notice);
    std::function<void()> onNoticeClosed;

    PlayerPictureView* picture() const { return m_picture; }
    bool showsPicture() const;
    QLabel* placeholderText() const { return m_placeholderText; }
    QWidget* failurePanel() const { return m_failure; }
    QLabel* failureText() const { return m_failureText; }
    QLabel* badge() const { return m_badge; }
    QWidget* noticeBar() const { return m_noticeBar; }
    QLabel* noticeText() const { return m_noticeText; }
    QToolButton* noticeCloseButton() const { return m_noticeClose; }
    QToolButton* backButton() const { return m_back; }
    QToolButton* playButton() const { return m_play; }
    QToolButton* forwardButton() const { return m_forward; }
    QToolButton* rateButton() const { return m_rate; }
    QLabel* timeLabel() const { return m_time; }
    ScrubBar* scrubber() const { return m_scrub; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeVideoArea();
    QWidget* makeNoticeBar();
    QWidget* makeTransport();
    void wireScrubber();
    void refresh();
    void refreshTime();
    void placeOverlays();

    PlaybackViewModel* m_playback;
    std::optional<QString> m_notice;
    bool m_wasPlayingBeforeScrub = false;

    QWidget* m_area = nullptr;
    QStackedWidget* m_stack = nullptr;
    PlayerPictureView* m_picture = nullptr;
    QLabel* m_placeholderText = nullptr;
    QWidget* m_failure = nullptr;
    QLabel* m_failureText = nullptr;
    QLabel* m_badge = nullptr;  // hidden: the picture draws its rendering
    QWidget* m_noticeDivider = nullptr;
    QWidget* m_noticeBar = nullptr;
    QLabel* m_noticeText = nullptr;
    QToolButton* m_noticeClose = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_forward = nullptr;
    QToolButton* m_rate = nullptr;
    QLabel* m_time = nullptr;
    ScrubBar* m_scrub = nullptr;
};
