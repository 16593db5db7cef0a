#pragma once

#include "Video/VideoDisplayView.h"

// A grid tile's picture with the tile's name badge (the caption) and its edge border drawn
// over it in the same paint: a new picture repaints this one widget and nothing else of
// the tile. GUI thread only.
class TilePictureView : public VideoDisplayView {
    Q_OBJECT

public:
    TilePictureView(FrameSlot* slot, bool fill, QWidget* parent = nullptr);

protected:
    void paintOverPicture(QPainter& painter) override;
};
