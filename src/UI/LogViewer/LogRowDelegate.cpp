/*
 * Paints each log row and measures its height from the LogEntry stored under kEntryRole. paint and
 * sizeHint build the same prefix (local time, level mark, bracketed category) with the same
 * margins and spacing, so the measured height matches where paint wraps the message. Heights are
 * cached by entry id for the viewport width they were measured at.
 */
#include "UI/LogViewer/LogRowDelegate.h"

#include <QAbstractItemView>
#include <QPainter>

namespace {

constexpr int kSideMargin = 10;
constexpr int kVerticalMargin = 2;
constexpr int kSpacing = 6;
// Once the cache holds more heights than this, sizeHint empties it, which bounds its memory.
constexpr qsizetype kMaxRemembered = 8000;  // four histories' worth
// Chinese has no spaces to break at: wrap at words where there are some, else anywhere.
constexpr int kMessageFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;

// The palette's text colour with the given alpha out of 255, used for the dimmer prefix parts.
QColor faded(const QPalette& palette, int alpha)
{
    QColor color = palette.color(QPalette::Text);
    color.setAlpha(alpha);
    return color;
}

}  // namespace

LogRowDelegate::LogRowDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

QString LogRowDelegate::mark(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return QStringLiteral("◈");
    case LogLevel::Info: return QStringLiteral("ℹ");
    case LogLevel::Warn: return QStringLiteral("⚠");
    case LogLevel::Error: return QStringLiteral("✖");
    }
    // Reached only for a value outside the four listed levels, and gives an empty mark.
    return {};
}

QColor LogRowDelegate::levelColor(LogLevel level, const QPalette& palette)
{
    switch (level) {
    case LogLevel::Debug: return faded(palette, 150);
    case LogLevel::Info: return palette.color(QPalette::Text);
    case LogLevel::Warn: return QColor(255, 149, 0);
    case LogLevel::Error: return QColor(255, 59, 48);
    }
    return palette.color(QPalette::Text);
}

QColor LogRowDelegate::background(LogLevel level)
{
    if (level != LogLevel::Error)
        return {};
    QColor red(255, 59, 48);
    red.setAlphaF(0.08f);
    return red;
}

LogRowDelegate::Prefix LogRowDelegate::prefixOf(const LogEntry& entry)
{
    return {entry.timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz")), mark(entry.level),
            QLatin1Char('[') + entry.category + QLatin1Char(']')};
}

int LogRowDelegate::messageOffset(const Prefix& prefix, const QFontMetrics& metrics)
{
    // The left margin plus each prefix part's advance and one spacing after it, the same steps
    // paint takes before drawing the message.
    int offset = kSideMargin;
    for (const QString* part : {&prefix.time, &prefix.mark, &prefix.category})
        offset += metrics.horizontalAdvance(*part) + kSpacing;
    return offset;
}

int LogRowDelegate::rowWidth() const
{
    return m_view->viewport()->width();
}

void LogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto entry = index.data(kEntryRole).value<LogEntry>();
    painter->save();
    // Selection takes precedence over the error tint.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.color(QPalette::Highlight).lighter(170));
    else if (const QColor tint = background(entry.level); tint.isValid())
        painter->fillRect(option.rect, tint);
    painter->setFont(option.font);
    const QFontMetrics metrics(option.font);
    const Prefix prefix = prefixOf(entry);
    QRect area = option.rect.adjusted(kSideMargin, kVerticalMargin, -kSideMargin, -kVerticalMargin);
    const QColor levelColour = levelColor(entry.level, option.palette);
    const std::pair<const QString*, QColor> parts[] = {
        {&prefix.time, faded(option.palette, 110)},
        {&prefix.mark, levelColour},
        {&prefix.category, faded(option.palette, 150)},
    };
    for (const auto& [text, colour] : parts) {
        painter->setPen(colour);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignTop, *text);
        // Moves the left edge past the drawn part, so the next part, and finally the message,
        // starts after it.
        area.setLeft(area.left() + metrics.horizontalAdvance(*text) + kSpacing);
    }
    painter->setPen(levelColour);
    painter->drawText(area, kMessageFlags, entry.message);
    painter->restore();
}

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = rowWidth();
    // Wrapping depends on width, so a width change invalidates every cached height; an oversized
    // cache is dropped as well.
    if (width != m_measuredWidth || m_heights.size() > kMaxRemembered) {
        m_heights.clear();
        m_measuredWidth = width;
    }
    const auto entry = index.data(kEntryRole).value<LogEntry>();
    if (const auto known = m_heights.constFind(entry.id); known != m_heights.constEnd())
        return {width, *known};
    const QFontMetrics metrics(option.font);
    // The room left for the message after the prefix and the right margin, never less than one
    // average character, so a very narrow view still wraps at a positive width.
    const int textWidth = std::max(width - messageOffset(prefixOf(entry), metrics) - kSideMargin, metrics.averageCharWidth());
    // The very tall rectangle lets boundingRect wrap without a height limit, so its height is that
    // of the whole wrapped message.
    const QRect text = metrics.boundingRect(QRect(0, 0, textWidth, 1 << 20), kMessageFlags, entry.message);
    // At least one line even for an empty message, plus top and bottom margins and one extra
    // pixel.
    const int height = std::max(text.height(), metrics.height()) + 2 * kVerticalMargin + 1;
    m_heights.insert(entry.id, height);
    return {width, height};
}
