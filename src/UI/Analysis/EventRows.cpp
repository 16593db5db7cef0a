#include "UI/Analysis/EventRows.h"

#include "UI/Analysis/AnalysisPieces.h"

#include <QPainter>
#include <QPainterPath>

class EventRows::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_events.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::ToolTipRole && index.row() < m_events.size())
            return AnalysisPieces::plainTip(m_events[index.row()].displayText());
        return {};
    }
    void set(const QList<AIEvent>& events)
    {
        beginResetModel();
        m_events = events;
        endResetModel();
    }
    const QList<AIEvent>& events() const { return m_events; }

private:
    QList<AIEvent> m_events;
};

class EventRows::Delegate : public QStyledItemDelegate {
public:
    Delegate(const Model* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const AIEvent& event = m_model->events().at(index.row());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(option.rect).adjusted(0, 3, -1, -3);
        QPainterPath path;
        path.addRoundedRect(card, 6, 6);
        const bool hover = option.state & QStyle::State_MouseOver;
        painter->fillPath(path, QColor(0, 0, 0, hover ? 22 : 12));

        // A snapshot placeholder where the picture goes.
        const QRectF thumb(card.left() + 6, card.top() + 5, 70, card.height() - 10);
        QPainterPath thumbPath;
        thumbPath.addRoundedRect(thumb, 4, 4);
        painter->fillPath(thumbPath, QColor(0, 0, 0, 30));

        const qreal x = thumb.right() + 10;
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(option.palette.color(QPalette::Text));
        const QString time = event.timeText();
        painter->drawText(QRectF(x, card.top() + 6, 90, 18), Qt::AlignLeft | Qt::AlignVCenter, time);
        QFont small = option.font;
        small.setPointSize(10);
        painter->setFont(small);
        painter->setPen(AnalysisPieces::secondary());
        QString meta = event.cameraName;
        if (event.confidencePercent() >= 1)
            meta += QStringLiteral(" · 置信 %1%").arg(event.confidencePercent());
        painter->drawText(QRectF(x + 90, card.top() + 6, card.right() - x - 96, 18), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(small).elidedText(meta, Qt::ElideRight, int(card.right() - x - 96)));
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::Text));
        const QRectF line(x, card.top() + 26, card.right() - x - 8, 20);
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(option.font).elidedText(event.displayText(), Qt::ElideRight, int(line.width())));
        painter->restore();
    }

private:
    const Model* m_model;
};

EventRows::EventRows(QWidget* parent)
    : QListView(parent)
    , m_model(new Model(this))
{
    setObjectName(QStringLiteral("eventRows"));
    setModel(m_model);
    setItemDelegate(new Delegate(m_model, this));
    setUniformItemSizes(true);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    viewport()->setAutoFillBackground(false);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) { emit eventActivated(index.row()); });
    setFixedHeight(0);
}

void EventRows::setEvents(const QList<AIEvent>& events)
{
    m_model->set(events);
    setFixedHeight(int(events.size()) * kRowHeight);
}

const QList<AIEvent>& EventRows::events() const
{
    return m_model->events();
}
