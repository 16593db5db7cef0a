/*
 * Draws a 270-degree arc that a 50 ms timer turns by 30 degrees per tick, one full turn every 600
 * ms. The timer runs only while the widget is shown.
 */
#include "UI/Common/BusySpinner.h"

#include <QPainter>

BusySpinner::BusySpinner(int diameter, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(2.0, width() / 9.0);
    painter.setPen(QPen(QColor(255, 255, 255, 220), pen, Qt::SolidLine, Qt::RoundCap));
    const QRectF arc = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // drawArc takes sixteenths of a degree, and the negative start angle turns the arc clockwise.
    painter.drawArc(arc, -m_angle * 16, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent*)
{
    m_timer.start();
}

void BusySpinner::hideEvent(QHideEvent*)
{
    m_timer.stop();
}
