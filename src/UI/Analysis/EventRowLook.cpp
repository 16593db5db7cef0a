/*
 * Computes the geometry of one AI event row and paints it. Each row has padding, a snapshot box on
 * the left, then a caption line with the time and a camera capsule, and up to kMaxTextLines
 * wrapped lines of the event's text. height() and paint() build on the same helpers (caption,
 * firstLineHeight, textWidth, textLines), so the height a list reserves matches what is drawn;
 * changing a spacing in one path only would make rows overlap or leave gaps. thumbnail() prepares
 * the pixmap paint() expects in Face::picture, already cropped to the box at the device pixel
 * ratio.
 */
#include "UI/Analysis/EventRowLook.h"

#include "UI/Common/SymbolIcon.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace EventRowLook {

namespace {

// A fixed grey, not taken from the palette, used for the time and for the placeholder symbol.
const QColor kSecondary(0x6e, 0x6e, 0x6e);
constexpr int kSymbolSize = 16;
constexpr int kLineGap = 3;      // between the first line and the text
constexpr int kPartGap = 6;      // between the time and the camera capsule
// The capsule's horizontal inner padding on each side; it also shrinks the room left for the
// camera name.
constexpr int kCapsuleX = 5;
// Counted twice in firstLineHeight(), so the capsule stands a little taller than the caption text.
constexpr int kCapsuleY = 1;

// The caption style: the list's font at 0.85 of its size, as the shared row's labels.
QFont caption(const QFont& font)
{
    // A font sized in pixels reports pointSizeF() as -1, so its pixel size is scaled instead. For
    // example, 13px becomes qRound(11.05) = 11, and qMax keeps it at 1 or more.
    QFont small = font;
    if (font.pointSizeF() > 0)
        small.setPointSizeF(font.pointSizeF() * 0.85);
    else
        small.setPixelSize(qMax(1, qRound(font.pixelSize() * 0.85)));
    return small;
}

int firstLineHeight(const QFont& font)
{
    return QFontMetrics(caption(font)).height() + 2 * kCapsuleY;
}

int textLeft(const QRect& row)
{
    // The text column starts 8 + 96 + 10 = 114 pixels right of the row's left edge.
    return row.left() + kPadding + kThumbSize.width() + kGap;
}

int textWidth(int rowWidth)
{
    // A 400-wide row leaves 400 - 16 - 96 - 10 = 278 for text. qMax keeps the width at least 1
    // when the row is narrower than the fixed parts, for example before the first resize.
    return qMax(1, rowWidth - 2 * kPadding - kThumbSize.width() - kGap);
}

}  // namespace

QStringList textLines(const QString& text, int width, const QFont& font)
{
    // QTextLayout breaks a line at QChar::LineSeparator but not at '\n', so the text's own line
    // breaks are turned into separators.
    QString flowing = text;
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    QTextOption option;
    // Wrapping anywhere as a fallback lets a long run with no word boundary still fit the width
    // instead of overflowing it.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With kMaxTextLines at 3, the third line is reached after two full lines.
        if (lines.size() == kMaxTextLines - 1) {
            // The last line shown takes the rest of the text, cut with an ellipsis.
            QString rest = flowing.mid(line.textStart());
            // Separators are turned back into spaces so the elided rest reads as a single line.
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines << QFontMetrics(font).elidedText(rest.trimmed(), Qt::ElideRight, width);
            break;
        }
        // trimmed() drops the trailing space or separator that a wrapped line includes.
        lines << flowing.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // Even empty text yields one line, so height() reserves a line and paint() draws an empty one.
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

int height(const AIEvent& event, int width, const QFont& font)
{
    // Uses the same text width paint() uses, so the line count matches what is drawn.
    const int lines = int(textLines(event.displayText(), textWidth(width), font).size());
    const int column = firstLineHeight(font) + kLineGap + lines * QFontMetrics(font).lineSpacing();
    // Continuing that example, 16 + max(54, 70) + 6 = 92. A single line gives 36, so the
    // thumbnail's 54 sets the height: 16 + 54 + 6 = 76.
    return 2 * kPadding + qMax(kThumbSize.height(), column) + kRowSpacing;
}

QRect thumbRect(const QRect& row)
{
    return QRect(QPoint(row.left() + kPadding, row.top() + kPadding), kThumbSize);
}

QPixmap thumbnail(const QImage& picture, qreal devicePixelRatio)
{
    // The box in device pixels, e.g. 192x108 at a ratio of 2.
    const QSize box = (QSizeF(kThumbSize) * devicePixelRatio).toSize();
    // Expanding fills the whole box. A 640x480 picture at ratio 2 scales to 192x144, and the crop
    // below keeps rows 18 to 126.
    const QImage filled = picture.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Keep the middle of the picture, as a centred picture clipped by the box shows it.
    const QRect middle(QPoint((filled.width() - box.width()) / 2, (filled.height() - box.height()) / 2), box);
    QPixmap pixmap = QPixmap::fromImage(filled.copy(middle));
    // The ratio makes drawPixmap draw the 192x108 pixmap in a 96x54 logical box.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

void paint(QPainter* painter, const QRect& row, const AIEvent& event, const QFont& font, const QPalette& palette,
           const Face& face)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Leaves out the spacing strip, so the hover card does not cover the gap between rows.
    const QRect body = row.adjusted(0, 0, 0, -kRowSpacing);
    if (face.hovered) {
        QPainterPath card;
        card.addRoundedRect(QRectF(body), 6, 6);
        painter->fillPath(card, QColor(0, 0, 0, 12));
    }

    const QRect thumb = thumbRect(row);
    QPainterPath box;
    box.addRoundedRect(QRectF(thumb), 4, 4);
    // The faint grey box is always filled, behind either the picture or the symbol.
    painter->fillPath(box, QColor(128, 128, 128, 31));
    if (face.picture) {
        // A nested save so the clip is dropped before the caption and text are drawn.
        painter->save();
        painter->setClipPath(box);
        // Drawn at the box's corner without scaling, which assumes the picture came from
        // thumbnail() at the box's size.
        painter->drawPixmap(thumb.topLeft(), *face.picture);
        painter->restore();
    } else if (!face.symbol.isEmpty()) {
        const QPixmap symbol = SymbolIcon::tinted(face.symbol, kSymbolSize, kSecondary);
        // Dividing by the pixel ratio gives the symbol's logical size, so it is centred correctly
        // on high-density screens.
        const QSizeF size = QSizeF(symbol.size()) / symbol.devicePixelRatio();
        const QPointF centre = QRectF(thumb).center();
        painter->drawPixmap(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2), symbol);
    }

    // First line: the time, then the camera on a faint accent capsule.
    const int left = textLeft(row);
    const int width = textWidth(row.width());
    const QFont small = caption(font);
    const QFontMetrics smallMetrics(small);
    const int top = row.top() + kPadding;
    const int firstHeight = firstLineHeight(font);
    painter->setFont(small);
    painter->setPen(kSecondary);
    const QString time = event.timeText();
    // The time never takes more than the text column's width.
    const int timeWidth = qMin(width, smallMetrics.horizontalAdvance(time));
    painter->drawText(QRect(left, top, timeWidth, firstHeight), Qt::AlignLeft | Qt::AlignVCenter, time);
    // No gap is left when there is no time, so the capsule then starts at the column's edge.
    const int capsuleLeft = left + timeWidth + (time.isEmpty() ? 0 : kPartGap);
    // The room for the camera name inside the capsule's padding. When it is zero or less, the
    // capsule is not drawn.
    const int room = left + width - capsuleLeft - 2 * kCapsuleX;
    if (room > 0 && !event.cameraName.isEmpty()) {
        const QString camera = smallMetrics.elidedText(event.cameraName, Qt::ElideRight, room);
        const QRectF capsule(capsuleLeft, top, smallMetrics.horizontalAdvance(camera) + 2 * kCapsuleX, firstHeight);
        QColor fill = palette.color(QPalette::Highlight);
        fill.setAlphaF(0.16);
        QPainterPath pill;
        // A radius of half the height gives the capsule fully rounded ends.
        pill.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter->fillPath(pill, fill);
        painter->setPen(palette.color(QPalette::WindowText));
        painter->drawText(capsule, Qt::AlignCenter, camera);
    }

    // Then the event's text, at most three lines.
    painter->setFont(font);
    painter->setPen(palette.color(QPalette::WindowText));
    const QFontMetrics metrics(font);
    // Starts below the caption line and gap, matching the column height() counts.
    int y = top + firstHeight + kLineGap;
    for (const QString& line : textLines(event.displayText(), width, font)) {
        painter->drawText(QRect(left, y, width, metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
    // Matches the save() at the top, so the caller's painter state comes back unchanged.
    painter->restore();
}

}  // namespace EventRowLook
