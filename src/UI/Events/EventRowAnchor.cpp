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
    // The user's own scrolling makes the place theirs.
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_restoring)
            m_leftTopForPointer = false;
    });
    connect(list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &EventRowAnchor::updateHold);
}

bool EventRowAnchor::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: setPressed(true); break;
    case QEvent::MouseButtonRelease: setPressed(false); break;
    case QEvent::Enter:
    case QEvent::MouseMove: setPointerInside(true); break;
    case QEvent::Leave: setPointerInside(false); break;
    case QEvent::Hide:
        setPressed(false);
        setPointerInside(false);
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void EventRowAnchor::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    updateHold();
}

void EventRowAnchor::setPointerInside(bool inside)
{
    if (inside == m_pointerInside)
        return;
    m_pointerInside = inside;
    if (!inside && m_leftTopForPointer) {
        m_leftTopForPointer = false;
        m_list->verticalScrollBar()->setValue(0);
    }
    updateHold();
}

void EventRowAnchor::updateHold()
{
    // A list that cannot scroll has no room above its rows for new ones.
    m_shortListHeld = m_pointerInside && m_list->verticalScrollBar()->maximum() == 0;
    const bool hold = m_pressed || m_shortListHeld;
    if (hold == m_holding)
        return;
    m_holding = hold;
    if (hold) {
        m_model->setHeld(true);
        return;
    }
    // After the view has taken a release in, so the click goes to the row pressed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_holding)
                m_model->setHeld(false);
        },
        Qt::QueuedConnection);
}

void EventRowAnchor::remember()
{
    m_anchor = QPersistentModelIndex();
    const bool atTop = m_list->verticalScrollBar()->value() == 0;
    if (atTop && !m_pointerInside)
        return;
    // The first row reaching into the view; the spacing between rows belongs to none.
    QModelIndex top;
    for (int y = 0; !top.isValid() && y <= 2 * m_list->spacing() + 1; ++y)
        top = m_list->indexAt(QPoint(m_list->viewport()->width() / 2, y));
    if (!top.isValid())
        return;
    m_anchor = top;
    m_anchorTop = m_list->visualRect(top).top();
    if (atTop)
        m_leftTopForPointer = true;
}

void EventRowAnchor::restore()
{
    if (!m_anchor.isValid())
        return;
    // Lay the rows out now, not on the next turn, so the anchor's new place is known.
    m_restoring = true;
    m_list->doItemsLayout();
    QScrollBar* bar = m_list->verticalScrollBar();
    bar->setValue(bar->value() + m_list->visualRect(m_anchor).top() - m_anchorTop);
    m_restoring = false;
    m_anchor = QPersistentModelIndex();
}
