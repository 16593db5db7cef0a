#pragma once

#include "Log/LogEntry.h"

#include <QColor>
#include <QStyledItemDelegate>

// Draws one log row: time, level mark, [category] and message in their colours, with
// error rows tinted red across the full width.
class LogRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kEntryRole = Qt::UserRole + 1;  // the row's LogEntry

    using QStyledItemDelegate::QStyledItemDelegate;

    static QString mark(LogLevel level);  // "◈", "ℹ", "⚠", "✖"
    static QColor levelColor(LogLevel level, const QPalette& palette);
    // None for every level but error (red at 8 %).
    static QColor background(LogLevel level);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
