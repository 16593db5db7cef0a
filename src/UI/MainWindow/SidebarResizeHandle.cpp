/*
 * Thin draggable strip that paints a one-pixel divider in its middle; once a press has moved far
 * enough, it reports each pointer position to the callback as an x in the reference widget's
 * coordinates.
 */
#include "UI/MainWindow/SidebarResizeHandle.h"

#include <QMouseEvent>
#include <QPainter>

SidebarResizeHandle::SidebarResizeHandle(QWidget* reference, std::function<void(int)> onDrag, QWidget* parent)
    : QWidget(parent)
    , m_reference(reference)
    , m_onDrag(std::move(onDrag))
{
    setFixedWidth(6);
    setCursor(Qt::SizeHorCursor);
}

void SidebarResizeHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(width() / 2, 0, 1, height()), palette().color(QPalette::Mid));
}

void SidebarResizeHandle::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    m_dragging = false;
    m_pressAt = event->globalPosition().toPoint();
}

void SidebarResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const QPoint global = event->globalPosition().toPoint();
    // Moves are ignored until the press has travelled kMinDragDistance by Manhattan length (4
    // right plus 7 down counts as 11); after that, every move reports.
    if (!m_dragging && (global - m_pressAt).manhattanLength() < kMinDragDistance)
        return;
    m_dragging = true;
    m_onDrag(m_reference->mapFromGlobal(global).x());
}

void SidebarResizeHandle::mouseReleaseEvent(QMouseEvent*)
{
    m_pressed = false;
    m_dragging = false;
}
