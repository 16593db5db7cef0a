#include "UI/Live/TilePictureView.h"

#include <QPainter>

#include <algorithm>

namespace {

const QColor kBorder(255, 255, 255, 31);  // white at 12 %
// The raster engine hands a blend of more than about 96 lines to its thread pool and
// waits for it: the border's columns go in shorter runs, so a picture costs no hop.
constexpr int kColumnRun = 64;

}  // namespace

TilePictureView::TilePictureView(FrameSlot* slot, bool fill, QWidget* parent) : VideoDisplayView(slot, fill, parent) {}

void TilePictureView::paintOverPicture(QPainter& painter)
{
    // The 1-pt border along the inside of the edge.
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
        return;
    painter.fillRect(0, 0, w, 1, kBorder);
    if (h > 1)
        painter.fillRect(0, h - 1, w, 1, kBorder);
    for (int y = 1; y < h - 1; y += kColumnRun) {
        const int run = std::min(kColumnRun, h - 1 - y);
        painter.fillRect(0, y, 1, run, kBorder);
        if (w > 1)
            painter.fillRect(w - 1, y, 1, run, kBorder);
    }
}
