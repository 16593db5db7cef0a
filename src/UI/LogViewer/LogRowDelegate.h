#pragma once

#include "Log/LogEntry.h"

#include <QColor>
#include <QHash>
#include <QStyledItemDelegate>
#include <QUuid>

class QAbstractItemView;

// Draws one log row: time, level mark, [category] and the whole message in their
// colours, the message wrapped to the row's width (line breaks kept), with error rows
// tinted red across the full width.
class LogRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kEntryRole = Qt::UserRole + 1;  // the row's LogEntry

    // The view's width decides where messages wrap.
    explicit LogRowDelegate(QAbstractItemView* view);

    static QString mark(LogLevel level);  // "◈", "ℹ", "⚠", "✖"
    static QColor levelColor(LogLevel level, const QPalette& palette);
    // None for every level but error (red at 8 %).
    static QColor background(LogLevel level);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct Prefix {
        QString time, mark, category;
    };
    static Prefix prefixOf(const LogEntry& entry);
    // Where the message starts, from the row's left edge.
    static int messageOffset(const Prefix& prefix, const QFontMetrics& metrics);
    int rowWidth() const;

    QAbstractItemView* m_view;
    // Row heights by entry for the width they were measured at: a new line must not
    // measure the whole history again.
    mutable QHash<QUuid, int> m_heights;
    mutable int m_measuredWidth = -1;
};
