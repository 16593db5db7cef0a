/*
 * Draws each event row of the list and sizes it. sizeHint and paint both get the row's event
 * through eventOf and build their heights from the same Callout and Caption2 metrics, so the
 * painted block fits the hinted height. paint lays the row out from left to right with a running
 * x: unread dot, kind symbol, name, kind chip, ended note, then the details line. It first
 * reserves the time's width at the right edge, so the name and details are elided to stop short of
 * it. Colours and fonts come from EventLook, and the capsule from paintChip.
 */
#include "UI/Events/EventRowDelegate.h"

#include "UI/Common/SymbolIcon.h"
#include "UI/Events/EventListModel.h"
#include "UI/Events/EventLook.h"

#include <QPainter>
#include <QPainterPath>

namespace {

using EventLook::Style;

// Sizes in pixels: the horizontal inset, the gap between parts, the unread dot's diameter, the
// width kept for the 16-pixel symbol, and the padding above and below the text block.
constexpr int kSideInset = 10;
constexpr int kSpacing = 10;
constexpr int kDot = 7;
constexpr int kSymbolBox = 18;
constexpr int kVerticalPad = 4;

// Returns null when the index belongs to another model or lies past its rows; paint then draws
// nothing and sizeHint sizes a single line.
const CameraEvent* eventOf(const QModelIndex& index)
{
    const auto* model = qobject_cast<const EventListModel*>(index.model());
    return model && index.row() < model->rowCount() ? &model->eventAt(index.row()) : nullptr;
}

// The kind's label on a capsule tinted with its colour.
int paintChip(QPainter* painter, const QPoint& leftCentre, const QString& text, const QColor& color,
              const QFont& font, double fillOpacity)
{
    const QFontMetrics metrics(font);
    // The capsule is 10 pixels wider than the text and 2 taller than a line, centred on
    // leftCentre's y. With a 14-pixel line and a 40-pixel label it is 50 by 16 and starts 8 above
    // the centre; the returned width lets the caller go on to its right.
    const QRect box(leftCentre.x(), leftCentre.y() - metrics.height() / 2 - 1, metrics.horizontalAdvance(text) + 10,
                    metrics.height() + 2);
    QColor fill = color;
    fill.setAlphaF(fillOpacity);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    // A radius of half the height rounds the short ends fully into a capsule.
    painter->drawRoundedRect(box, box.height() / 2.0, box.height() / 2.0);
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(box, Qt::AlignCenter, text);
    return box.width();
}

}  // namespace

QSize EventRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const CameraEvent* event = eventOf(index);
    const QFontMetrics first(EventLook::font(Style::Callout, option.font));
    // The first line's height plus 4. A details line adds a 1-pixel gap and a Caption2 line, and
    // kVerticalPad is added above and below; paint uses the same sums for firstHeight and
    // detailsHeight.
    int height = first.height() + 4;
    if (event && !event->details.isEmpty())
        height += 1 + QFontMetrics(EventLook::font(Style::Caption2, option.font)).height();
    return {option.rect.width(), height + 2 * kVerticalPad};
}

void EventRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const CameraEvent* event = eventOf(index);
    if (!event)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, option.palette.color(QPalette::AlternateBase));
    // The hover fill is drawn before the opacity is set, so it keeps full strength on faded read
    // rows.
    painter->setOpacity(event->acknowledged ? kReadOpacity : 1.0);

    const QRect area = option.rect.adjusted(kSideInset, kVerticalPad, -kSideInset, -kVerticalPad);
    const int centreY = area.center().y();
    int x = area.left();

    if (!event->acknowledged) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(EventLook::accent());
        painter->drawEllipse(QRect(x, centreY - kDot / 2, kDot, kDot));
    }
    // The dot's space is skipped for read rows too, so symbols and names line up in every row.
    x += kDot + kSpacing;

    const QColor kindColor = EventLook::kindColor(event->kind);
    const QPixmap symbol = SymbolIcon::tinted(cameraEventKindSymbolName(event->kind), 16, kindColor);
    // The 16-pixel symbol is centred in its 18-pixel box, one pixel in from x and 8 above the
    // centre line.
    painter->drawPixmap(x + (kSymbolBox - 16) / 2, centreY - 8, symbol);
    x += kSymbolBox + kSpacing;

    const QFont timeFont = EventLook::font(Style::Caption, option.font);
    const QString time = EventLook::stampText(event->timestamp);
    const int timeWidth = QFontMetrics(timeFont).horizontalAdvance(time);
    // Right bound for the name line and the details: the time's width plus a gap in from the right
    // edge.
    const int textRight = area.right() - timeWidth - kSpacing;

    const QFont nameFont = EventLook::font(Style::Callout, option.font);
    const QFont chipFont = EventLook::font(Style::Caption, option.font);
    const QFont smallFont = EventLook::font(Style::Caption2, option.font);
    const QFontMetrics nameMetrics(nameFont);
    const bool twoLines = !event->details.isEmpty();
    const int firstHeight = nameMetrics.height() + 4;
    const int detailsHeight = twoLines ? 1 + QFontMetrics(smallFont).height() : 0;
    // The one- or two-line block is centred vertically in the area; firstCentre is the line the
    // chip is centred on.
    const int top = centreY - (firstHeight + detailsHeight) / 2;
    const int firstCentre = top + firstHeight / 2;

    const QString label = cameraEventKindLabel(event->kind);
    const int chipWidth = QFontMetrics(chipFont).horizontalAdvance(label) + 10;
    const QString ended = QStringLiteral("已结束");
    const int endedWidth = event->active ? 0 : 6 + QFontMetrics(smallFont).horizontalAdvance(ended);
    // The name gets what is left after its 6-pixel gap, the chip and the ended note; clamped at
    // zero so elidedText is never given a negative width.
    const int nameRoom = std::max(0, textRight - x - 6 - chipWidth - endedWidth);
    const QString name = nameMetrics.elidedText(event->deviceName, Qt::ElideRight, nameRoom);
    painter->setFont(nameFont);
    painter->setPen(option.palette.color(QPalette::Text));
    const int nameWidth = nameMetrics.horizontalAdvance(name);
    painter->drawText(QRect(x, top, nameWidth + 1, firstHeight), Qt::AlignVCenter | Qt::AlignLeft, name);
    // The chip follows the drawn, possibly elided, name rather than the end of nameRoom, so it
    // sits right after the text.
    int chipX = x + nameWidth + 6;
    chipX += paintChip(painter, QPoint(chipX, firstCentre), label, kindColor, chipFont, 0.14);
    if (!event->active) {
        painter->setFont(smallFont);
        painter->setPen(EventLook::secondary());
        // endedWidth already counts its 6-pixel gap, so this rect is a little wider than the text.
        painter->drawText(QRect(chipX + 6, top, endedWidth, firstHeight), Qt::AlignVCenter | Qt::AlignLeft, ended);
    }
    if (twoLines) {
        const QFontMetrics smallMetrics(smallFont);
        painter->setFont(smallFont);
        painter->setPen(EventLook::secondary());
        // The details line spans from x to textRight, under both the name and the chip.
        const QString details =
            smallMetrics.elidedText(cameraEventDetailText(event->details), Qt::ElideRight, std::max(0, textRight - x));
        painter->drawText(QRect(x, top + firstHeight + 1, textRight - x, smallMetrics.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, details);
    }

    painter->setFont(timeFont);
    painter->setPen(EventLook::secondary());
    // The time is right-aligned over the full area height, so it stays on the row's centre line
    // whether the row has one line of text or two.
    painter->drawText(QRect(area.right() - timeWidth, area.top(), timeWidth + 1, area.height()),
                      Qt::AlignVCenter | Qt::AlignRight, time);
    painter->restore();
}
