/*
 * Shows a ClipPlayer's pictures by handing its frame slot to the display view; a null player
 * clears the slot.
 */
#include "UI/Media/PlayerPictureView.h"

#include "Playback/ClipPlayer.h"

PlayerPictureView::PlayerPictureView(ClipPlayer* player, QWidget* parent)
    : VideoDisplayView(nullptr, false, parent)
{
    setPlayer(player);
}

void PlayerPictureView::setPlayer(ClipPlayer* player)
{
    if (player == m_player)
        return;
    m_player = player;
    setFrameSlot(player ? player->frameSlot() : nullptr);
}
