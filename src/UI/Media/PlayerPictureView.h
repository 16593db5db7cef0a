#pragma once

#include "Playback/ClipPlayer.h"
#include "Video/VideoDisplayView.h"

#include <QPointer>

// The picture of a recording player, letter-boxed on black and painted by the widget
// itself (no native window), so QWidget::grab() sees it. Switching to another player
// reuses the same view; giving it the same player again changes nothing.
class PlayerPictureView : public VideoDisplayView {
    Q_OBJECT

public:
    explicit PlayerPictureView(ClipPlayer* player = nullptr, QWidget* parent = nullptr);

    void setPlayer(ClipPlayer* player);
    ClipPlayer* player() const { return m_player; }

private:
    QPointer<ClipPlayer> m_player;
};
