#pragma once

#include "UI/MainWindow/SidebarModel.h"

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

// Draws one sidebar row straight from its SidebarRow: icon, title and trailing mark for the
// screen entries, name and the line of marks for a device. No widget per row, so the list
// stays light at any length. On a selected row the marks take the highlighted-text colour,
// so they stay visible on the highlight.
class SidebarDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int kIconSize = 16;
    static constexpr int kMarkSize = 11;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where each piece of a row goes, for painting and for the marks' tooltips.
    struct Piece {
        enum class What { Icon, Title, Trailing, Protocol, KeyIcon, MissingText, PTZ, Events };
        What what;
        QRect rect;
    };
    static QList<Piece> layout(const SidebarRow& row, const QRect& rect, const QFont& font);

private:
    QPixmap symbol(const QString& name, int size, const QColor& color) const;

    mutable QHash<QString, QPixmap> m_symbols;
};
