#pragma once

#include "Video/VideoDisplayView.h"

#include <QImage>
#include <QPoint>

// A grid tile's picture with the tile's name badge and its edge border drawn over it in
// the same paint, the badge from a cached image: a new picture repaints this one widget
// and nothing else of the tile. GUI thread only.
class TilePictureView : public VideoDisplayView {
    Q_OBJECT

public:
    TilePictureView(FrameSlot* slot, bool fill, QWidget* parent = nullptr);

    // The rendered badge (its device pixel ratio set) and where its top-left corner goes;
    // a null image shows none.
    void setCaption(const QImage& badge, QPoint at);
    const QImage& caption() const { return m_caption; }

protected:
    void paintOverPicture(QPainter& painter) override;

private:
    QImage m_caption;
    QPoint m_captionAt;
};
