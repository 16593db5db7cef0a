#pragma once

#include <QStyledItemDelegate>

// Paints one event row: unread dot, kind symbol, device name with the kind chip and
// "已结束", the details line, and the time. All text is drawn as plain text.
class EventRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr double kReadOpacity = 0.72;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
