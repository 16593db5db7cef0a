#include "UI/LogViewer/LogRowDelegate.h"

#include <QPainter>

namespace {

constexpr int kSideMargin = 10;
constexpr int kVerticalMargin = 2;
constexpr int kSpacing = 6;

QColor faded(const QPalette& palette, int alpha)
{
    QColor color = palette.color(QPalette::Text);
    color.setAlpha(alpha);
    return color;
}

}  // namespace

QString LogRowDelegate::mark(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return QStringLiteral("◈");
    case LogLevel::Info: return QStringLiteral("ℹ");
    case LogLevel::Warn: return QStringLiteral("⚠");
    case LogLevel::Error: return QStringLiteral("✖");
    }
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

void LogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto entry = index.data(kEntryRole).value<LogEntry>();
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.color(QPalette::Highlight).lighter(170));
    else if (const QColor tint = background(entry.level); tint.isValid())
        painter->fillRect(option.rect, tint);
    painter->setFont(option.font);
    const QFontMetrics metrics(option.font);
    QRect area = option.rect.adjusted(kSideMargin, kVerticalMargin, -kSideMargin, -kVerticalMargin);
    const QColor levelColour = levelColor(entry.level, option.palette);
    const std::pair<QString, QColor> parts[] = {
        {entry.timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz")), faded(option.palette, 110)},
        {mark(entry.level), levelColour},
        {QLatin1Char('[') + entry.category + QLatin1Char(']'), faded(option.palette, 150)},
    };
    for (const auto& [text, colour] : parts) {
        painter->setPen(colour);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignTop, text);
        area.setLeft(area.left() + metrics.horizontalAdvance(text) + kSpacing);
    }
    painter->setPen(levelColour);
    painter->drawText(area, Qt::AlignLeft | Qt::AlignTop, metrics.elidedText(entry.message, Qt::ElideRight, area.width()));
    painter->restore();
}

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), QFontMetrics(option.font).height() + 2 * kVerticalMargin + 1};
}
