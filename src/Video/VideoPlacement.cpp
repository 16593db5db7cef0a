/*
 * Works out where a picture lands on a surface, either fitted whole inside it or cropped to cover
 * it, with the pixel aspect folded into the picture's shape. forFrame() reads the size and sample
 * aspect ratio from an AVFrame and passes them to compute().
 */
#include "Video/VideoPlacement.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/frame.h>
}

VideoPlacement VideoPlacement::compute(QSize picture, QSize surface, double pixelAspect, bool fill)
{
    if (picture.isEmpty() || surface.isEmpty())
        return {};
    if (!(pixelAspect > 0) || !std::isfinite(pixelAspect))
        pixelAspect = 1;
    // Displayed aspect, for example 720x576 with pixel aspect 16/15 gives 720*16/15/576 = 1.333.
    const double pictureAspect = picture.width() * pixelAspect / picture.height();
    const double surfaceAspect = double(surface.width()) / surface.height();
    // Rounds to whole pixels, never below 1 and never above the side it is cut from, so a
    // rectangle is never empty and never overflows.
    const auto rounded = [](double v, int limit) { return std::clamp(int(std::lround(v)), 1, limit); };

    VideoPlacement placement;
    if (!fill) {
        placement.source = QRect(QPoint(0, 0), picture);
        QSize size = surface;
        // Surface wider than the picture: full height, narrower width, bars left and right. E.g. a
        // 1920x1080 surface (1.778) and a 4:3 picture give width round(1080*1.333) = 1440 at x
        // (1920-1440)/2 = 240.
        if (surfaceAspect > pictureAspect)
            size.setWidth(rounded(surface.height() * pictureAspect, surface.width()));
        else
            size.setHeight(rounded(surface.width() / pictureAspect, surface.height()));
        placement.target = QRect(QPoint((surface.width() - size.width()) / 2, (surface.height() - size.height()) / 2), size);
        return placement;
    }

    placement.target = QRect(QPoint(0, 0), surface);
    QSize shown = picture;
    // Surface wider: the picture keeps its full width and its height is cut. E.g. 640x480 into
    // 1920x1080 shows 480*1.333/1.778 = 360 rows, starting at y = (480-360)/2 = 60.
    if (surfaceAspect > pictureAspect)
        shown.setHeight(rounded(picture.height() * pictureAspect / surfaceAspect, picture.height()));
    else
        shown.setWidth(rounded(picture.width() * surfaceAspect / pictureAspect, picture.width()));
    placement.source = QRect(QPoint((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2), shown);
    return placement;
}

VideoPlacement VideoPlacement::forFrame(const AVFrame* frame, QSize surface, bool fill)
{
    // frame is dereferenced at once and must not be null; a zero or negative num or den counts as
    // square pixels.
    const AVRational sar = frame->sample_aspect_ratio;
    const double pixelAspect = sar.num > 0 && sar.den > 0 ? double(sar.num) / sar.den : 1.0;
    return compute(QSize(frame->width, frame->height), surface, pixelAspect, fill);
}
