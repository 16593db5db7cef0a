#pragma once

#include <QRect>
#include <QSize>

struct AVFrame;

// Where a picture goes on the surface: the part of the picture shown (`source`, in
// picture pixels) and the rectangle it covers (`target`, in surface pixels).
struct VideoPlacement {
    QRect source;
    QRect target;

    // Fit shows the whole picture centred and letter-boxed; fill covers the whole
    // surface and crops the picture's overhang equally on both sides. pixelAspect is
    // the width of one picture pixel over its height. Empty rectangles when either
    // size is empty.
    static VideoPlacement compute(QSize picture, QSize surface, double pixelAspect, bool fill);
    // The same for a decoded picture, with its own size and sample aspect ratio
    // (square pixels when it has none).
    static VideoPlacement forFrame(const AVFrame* frame, QSize surface, bool fill);
};
