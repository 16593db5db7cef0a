#pragma once

#include <QWidget>

class PlaybackController;
class PlayerPictureView;
class QLabel;
class QPushButton;
class QStackedWidget;

// The top of the player area: the picture on black once a clip is current, else an
// empty state; an error box over it while the player holds an error text; a caption
// with the camera and the clip's start in the top-left corner, drawn by the picture.
class VideoSurface : public QWidget {
    Q_OBJECT

public:
    explicit VideoSurface(PlaybackController* controller, QWidget* parent = nullptr);

    PlayerPictureView* picture() const { return m_picture; }
    QLabel* emptyText() const { return m_emptyText; }
    QWidget* errorBox() const { return m_errorBox; }
    QLabel* errorText() const { return m_errorText; }
    QPushButton* errorRevealButton() const { return m_errorReveal; }
    QLabel* caption() const { return m_caption; }
    bool showsPicture() const;

    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeOverlays();

    PlaybackController* m_controller;
    QStackedWidget* m_stack;
    PlayerPictureView* m_picture;
    QLabel* m_emptyText;
    QWidget* m_errorBox;
    QLabel* m_errorText;
    QPushButton* m_errorReveal;
    QLabel* m_caption;  // hidden: the picture draws its rendering
};
