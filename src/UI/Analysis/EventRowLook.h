#pragma once

#include "Analysis/AIEvent.h"

#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QStringList>

class QPainter;

// How one AI event row of a painted list looks, drawn to match the shared event row:
// 8 of padding, the 96x54 snapshot box (the picture, cropped to fill it, or a placeholder
// symbol), then the time and the camera capsule over at most three lines of the event's
// text. Rows stand 6 apart. Geometry and painting only; no state.
namespace EventRowLook {

constexpr QSize kThumbSize{96, 54};
constexpr int kPadding = 8;
constexpr int kGap = 10;
constexpr int kRowSpacing = 6;
constexpr int kMaxTextLines = 3;

// The row's height at this width, its spacing below included.
int height(const AIEvent& event, int width, const QFont& font);
// The snapshot box inside a row's rectangle.
QRect thumbRect(const QRect& row);
// The event's text as drawn in `width`: at most three lines, the third elided.
QStringList textLines(const QString& text, int width, const QFont& font);
// The picture cropped to the snapshot box, at the device's pixel ratio.
QPixmap thumbnail(const QImage& picture, qreal devicePixelRatio);

struct Face {
    const QPixmap* picture = nullptr;  // drawn when set
    QString symbol;                    // the placeholder otherwise
    bool hovered = false;
};
void paint(QPainter* painter, const QRect& row, const AIEvent& event, const QFont& font, const QPalette& palette,
           const Face& face);

}  // namespace EventRowLook
