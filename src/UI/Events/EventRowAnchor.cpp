#include "UI/Events/EventRowAnchor.h"

#include "UI/Events/EventListModel.h"

#include <QEvent>
#include <QListView>
#include <QScrollBar>

EventRowAnchor::EventRowAnchor(QListView* list, EventListModel* model)
    : QObject(list)
    , m_list(list)
    , m_model(model)
{
    list->viewport()->installEventFilter(this);
    // Connected after the view's own handlers, so the view has taken the change in when
    // restore() runs.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &EventRowAnchor::remember);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &EventRowAnchor::remember);
    connect(model, &QAbstractItemModel::rowsInserted, this, &EventRowAnchor::restore);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &EventRowAnchor::restore);
}

bool EventRowAnchor::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: setPressed(true); break;
    case QEvent::MouseButtonRelease:
    case QEvent::Hide: setPressed(false); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void EventRowAnchor::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    if (pressed) {
        m_model->setHeld(true);
        return;
    }
    // After the view has taken the release in, so the click goes to the row pressed.
    QMetaObject::invokeMethod(m_model, [model = m_model] { model->setHeld(false); }, Qt::QueuedConnection);
}

void EventRowAnchor::remember()
{
    m_anchor = QPersistentModelIndex();
    if (m_list->verticalScrollBar()->value() == 0)
        return;
    // The first row reaching into the view; the spacing between rows belongs to none.
    QModelIndex top;
    for (int y = 0; !top.isValid() && y <= 2 * m_list->spacing() + 1; ++y)
        top = m_list->indexAt(QPoint(m_list->viewport()->width() / 2, y));
    if (!top.isValid())
        return;
    m_anchor = top;
    m_anchorTop = m_list->visualRect(top).top();
}

void EventRowAnchor::restore()
{
    if (!m_anchor.isValid())
        return;
    // Lay the rows out now, not on the next turn, so the anchor's new place is known.
    m_list->doItemsLayout();
    QScrollBar* bar = m_list->verticalScrollBar();
    bar->setValue(bar->value() + m_list->visualRect(m_anchor).top() - m_anchorTop);
    m_anchor = QPersistentModelIndex();
}
