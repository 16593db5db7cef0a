/*
 * Paints sidebar rows and answers their tooltips from one geometry pass. layout() turns a
 * SidebarRow and the item rectangle into positioned pieces; paint() has the style draw only the
 * item background, then draws each piece, and helpEvent() hit-tests the same pieces. Row data is
 * read from the SidebarListModel behind the index rather than from item roles. Tinted symbol
 * pixmaps are cached by name, size and colour in m_symbols, which only grows.
 */
#include "UI/MainWindow/SidebarDelegate.h"

#include "UI/Common/SheetStyle.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/MainWindow/SidebarListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

using Kind = SidebarRow::Kind;
using Trailing = SidebarRow::Trailing;
using What = SidebarDelegate::Piece::What;

constexpr int kMarginX = 4;
constexpr int kMarginY = 3;
constexpr int kIconGap = 6;
constexpr int kMarkGap = 4;
constexpr int kLineGap = 2;
constexpr int kBadgePadX = 5;
constexpr int kBadgePadY = 1;

// A font sized in pixels reports a point size of -1, so 10 points is used as the base instead;
// factor 0.8 then gives 8 points.
QFont scaled(const QFont& base, double factor, bool bold = false)
{
    QFont font = base;
    const double size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    font.setPointSizeF(size * factor);
    font.setBold(bold);
    return font;
}

QFont caption2(const QFont& base, bool bold = false)
{
    return scaled(base, 0.8, bold);
}

int textWidth(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

// Only badge, count and text trailings carry text; a checkmark or none yields an empty string,
// which layout() treats as nothing to place.
QString trailingText(const SidebarRow& row)
{
    return row.trailing == Trailing::Badge || row.trailing == Trailing::Count || row.trailing == Trailing::Text
               ? row.trailingText
               : QString();
}

// An index from another model, or with no model, yields a default row: a Header with no title.
SidebarRow rowOf(const QModelIndex& index)
{
    const auto* model = qobject_cast<const SidebarListModel*>(index.model());
    return model ? model->row(index.row()) : SidebarRow{};
}

}  // namespace

QList<SidebarDelegate::Piece> SidebarDelegate::layout(const SidebarRow& row, const QRect& rect, const QFont& font)
{
    QList<Piece> pieces;
    // For a 200x24 rect at the origin, the inner area spans x 4..195 and y 3..20.
    const QRect inner = rect.adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY);
    if (row.kind == Kind::Header) {
        pieces.append({What::Title, inner});
        return pieces;
    }
    // The icon is centred vertically: with the inner area above, center().y() is 11, so it spans y
    // 3..18, and the text starts at 4 + 15 + 1 + 6 = 26.
    const QRect icon(inner.left(), inner.center().y() - kIconSize / 2, kIconSize, kIconSize);
    pieces.append({What::Icon, icon});
    const int textLeft = icon.right() + 1 + kIconGap;
    const int lineHeight = QFontMetrics(font).height();

    if (row.kind != Kind::Device) {
        int right = inner.right();
        if (row.trailing == Trailing::Checkmark) {
            // With right edge 195 the checkmark spans x 185..195 and the title then ends at 179.
            const QRect mark(right - kMarkSize + 1, inner.center().y() - kMarkSize / 2, kMarkSize, kMarkSize);
            pieces.append({What::Trailing, mark});
            right = mark.left() - kIconGap;
        } else if (const QString text = trailingText(row); !text.isEmpty()) {
            // A badge is measured in bold caption text with horizontal padding; counts and plain
            // text use regular caption text with no padding.
            const QFont small = caption2(font, row.trailing == Trailing::Badge);
            const int pad = row.trailing == Trailing::Badge ? kBadgePadX : 0;
            const int width = textWidth(small, text) + 2 * pad;
            const int height = QFontMetrics(small).height() + 2 * kBadgePadY;
            const QRect mark(right - width + 1, inner.center().y() - height / 2, width, height);
            pieces.append({What::Trailing, mark});
            right = mark.left() - kIconGap;
        }
        // The width is clamped to zero when the row is too narrow, and the title keeps the full
        // inner height so paint() can centre it vertically.
        pieces.append({What::Title, QRect(textLeft, inner.top(), std::max(0, right - textLeft + 1), inner.height())});
        return pieces;
    }

    pieces.append({What::Title, QRect(textLeft, inner.top(), std::max(0, inner.right() - textLeft + 1), lineHeight)});
    const QFont small = caption2(font);
    const int marksTop = inner.top() + lineHeight + kLineGap;
    // This is the taller of caption text and an 11-pixel symbol; sizeHint() adds the same terms,
    // so row height and layout agree.
    const int marksHeight = std::max(QFontMetrics(small).height(), kMarkSize);
    int x = textLeft;
    // Each mark is placed at the running x, which then moves past it plus kMarkGap, so marks run
    // left to right in call order.
    auto place = [&](What what, int width) {
        pieces.append({what, QRect(x, marksTop, width, marksHeight)});
        x += width + kMarkGap;
    };
    place(What::Protocol, textWidth(small, row.protocol));
    if (row.missingCredentials) {
        place(What::KeyIcon, kMarkSize);
        // This width must match the text paint() draws for MissingText, which uses the same
        // literal.
        place(What::MissingText, textWidth(small, QStringLiteral("缺凭据")));
    }
    if (row.ptzMark)
        place(What::PTZ, kMarkSize);
    if (row.eventMark)
        place(What::Events, kMarkSize);
    return pieces;
}

// Width 0 leaves the width to the view. Heights mirror layout(): with a 16-pixel line and a
// 13-pixel caption, a device row is 16 + 2 + 13 + 6 = 37. Headers get 4 extra pixels.
QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int line = QFontMetrics(option.font).height();
    switch (static_cast<Kind>(index.data(SidebarListModel::KindRole).toInt())) {
    case Kind::Device: {
        const int marks = std::max(QFontMetrics(caption2(option.font)).height(), kMarkSize);
        return {0, line + kLineGap + marks + 2 * kMarginY};
    }
    case Kind::Header: return {0, QFontMetrics(scaled(option.font, 1.0, true)).height() + 2 * kMarginY + 4};
    default: return {0, std::max(line, kIconSize) + 2 * kMarginY};
    }
}

QPixmap SidebarDelegate::symbol(const QString& name, int size, const QColor& color) const
{
    // The colour's ARGB value is part of the key, so the same symbol in another tint or size is a
    // separate entry; a miss renders through SymbolIcon::tinted.
    const QString key = name + QLatin1Char('/') + QString::number(size) + QLatin1Char('/') + QString::number(color.rgba());
    auto found = m_symbols.constFind(key);
    if (found == m_symbols.constEnd())
        found = m_symbols.insert(key, SymbolIcon::tinted(name, size, color));
    return *found;
}

void SidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Text and icon are cleared from a copy of the option so the style draws only the background
    // and selection, not what the pieces draw again.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const SidebarRow row = rowOf(index);
    // On a selected row, text, accent and secondary colours all become the highlighted-text
    // colour, so nothing vanishes against the highlight.
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor accent = selected ? text : palette.color(QPalette::Highlight);
    QColor secondary = selected ? text : palette.color(QPalette::Disabled, QPalette::Text);
    const QFont small = caption2(option.font);

    // save() and restore() keep the font, pen, brush and antialiasing set by the pieces from
    // leaking into later painting.
    painter->save();
    for (const Piece& piece : layout(row, option.rect, option.font)) {
        switch (piece.what) {
        case What::Icon:
            painter->drawPixmap(piece.rect.topLeft(),
                                symbol(row.icon, kIconSize, row.alertTint && !selected ? SheetStyle::kRed : accent));
            break;
        case What::Title: {
            QFont font = option.font;
            font.setBold(row.kind == Kind::Header);
            painter->setFont(font);
            painter->setPen(row.kind == Kind::DiscoveryHint ? accent : text);
            const QString title = QFontMetrics(font).elidedText(row.title, Qt::ElideRight, piece.rect.width());
            painter->drawText(piece.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
            break;
        }
        case What::Trailing:
            if (row.trailing == Trailing::Checkmark) {
                painter->drawPixmap(piece.rect.topLeft(), symbol(QStringLiteral("checkmark"), kMarkSize, secondary));
            } else if (row.trailing == Trailing::Badge) {
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setPen(Qt::NoPen);
                painter->setBrush(SheetStyle::kRed);
                painter->drawRoundedRect(piece.rect, piece.rect.height() / 2.0, piece.rect.height() / 2.0);
                painter->setFont(caption2(option.font, true));
                painter->setPen(Qt::white);
                painter->drawText(piece.rect, Qt::AlignCenter, row.trailingText);
            } else {
                painter->setFont(small);
                painter->setPen(secondary);
                painter->drawText(piece.rect, Qt::AlignRight | Qt::AlignVCenter, row.trailingText);
            }
            break;
        case What::Protocol:
            painter->setFont(small);
            painter->setPen(secondary);
            painter->drawText(piece.rect, Qt::AlignLeft | Qt::AlignVCenter, row.protocol);
            break;
        case What::KeyIcon:
            // The mark symbols are centred within the marks line, which can be taller than
            // kMarkSize when the caption font is larger.
            painter->drawPixmap(piece.rect.left(), piece.rect.center().y() - kMarkSize / 2,
                                symbol(QStringLiteral("key.slash"), kMarkSize, SheetStyle::kOrange));
            break;
        case What::MissingText:
            painter->setFont(small);
            painter->setPen(SheetStyle::kOrange);
            painter->drawText(piece.rect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("缺凭据"));
            break;
        case What::PTZ:
        case What::Events:
            painter->drawPixmap(piece.rect.left(), piece.rect.center().y() - kMarkSize / 2,
                                symbol(piece.what == What::PTZ ? QStringLiteral("move.3d") : QStringLiteral("bell"),
                                       kMarkSize, accent));
            break;
        }
    }
    painter->restore();
}

// Only the PTZ and event marks have their own tooltips; any other point goes to the base class,
// which shows the model's ToolTipRole text.
bool SidebarDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    if (event && event->type() == QEvent::ToolTip) {
        const SidebarRow row = rowOf(index);
        for (const Piece& piece : layout(row, option.rect, option.font)) {
            if (!piece.rect.contains(event->pos()))
                continue;
            if (piece.what == What::PTZ || piece.what == What::Events) {
                QToolTip::showText(event->globalPos(),
                                   piece.what == What::PTZ ? QStringLiteral("支持云台控制") : QStringLiteral("支持事件上报"),
                                   view);
                return true;
            }
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
