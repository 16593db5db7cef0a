/*
 * Draws a progress bar with a round knob and turns left-button presses, moves and releases into a
 * begin, change and end drag sequence. dragTo starts the drag on its first call and reports each
 * fraction, endDrag reports the last fraction and clears the drag, and both repaint. While a drag
 * runs, the drawn value follows m_dragValue instead of m_progress, so progress set from outside
 * does not pull the knob away from the pointer. Disabling or hiding the bar ends a running drag
 * with its last value, so onEnded still arrives.
 */
#include "UI/Media/ScrubBar.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

ScrubBar::ScrubBar(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setMinimumHeight(18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ScrubBar::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    // No repaint is asked during a drag because the knob then shows the pointer's value, not the
    // progress. m_paintedKnobX starts at -1, so any change before the first paint repaints.
    m_progress = progress;
    // A move of less than half a pixel shows nothing new: it waits for the next paint.
    if (!m_dragging && std::abs(knobX() - m_paintedKnobX) >= 0.5)
        update();
}

double ScrubBar::shownValue() const
{
    return std::clamp(m_dragging ? m_dragValue : m_progress, 0.0, 1.0);
}

double ScrubBar::knobX() const
{
    // Width is floored at 1 so a zero-width bar still gives a finite position; for example, width
    // 300 and value 0.25 put the knob centre at x 75.
    return std::max(1.0, double(width())) * shownValue();
}

double ScrubBar::fractionAt(double x) const
{
    const double width = std::max(1.0, double(this->width()));
    // A pointer beyond either end clamps: x -20 gives 0, and x 400 on a 300-wide bar gives 1.
    return std::clamp(x / width, 0.0, 1.0);
}

void ScrubBar::dragTo(double fraction)
{
    // A disabled bar neither starts a drag nor reports further moves.
    if (!isEnabled())
        return;
    // onBegan fires once per drag, before that drag's first onChanged.
    if (!m_dragging) {
        m_dragging = true;
        if (onBegan)
            onBegan();
    }
    m_dragValue = fraction;
    if (onChanged)
        onChanged(fraction);
    update();
}

void ScrubBar::endDrag(double fraction)
{
    // A release with no drag running reports nothing, which also makes the hide and disable paths
    // do nothing when idle.
    if (!m_dragging)
        return;
    m_dragValue = fraction;
    // Cleared before onEnded, so the handler already sees isDragging() false and shownValue() back
    // on the progress.
    m_dragging = false;
    if (onEnded)
        onEnded(fraction);
    update();
}

void ScrubBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragTo(fractionAt(event->position().x()));
}

void ScrubBar::mouseMoveEvent(QMouseEvent* event)
{
    // A move event carries no triggering button, only the held ones, so buttons() is tested here.
    if (event->buttons() & Qt::LeftButton)
        dragTo(fractionAt(event->position().x()));
}

void ScrubBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        endDrag(fractionAt(event->position().x()));
}

void ScrubBar::enterEvent(QEnterEvent*)
{
    // A disabled bar never takes the hover look or the larger knob.
    m_hover = isEnabled();
    update();
}

void ScrubBar::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void ScrubBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        m_hover = false;
        // Ends with the last dragged value; no pointer position is read here.
        endDrag(m_dragValue);
    }
}

void ScrubBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    endDrag(m_dragValue);
}

void ScrubBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = std::max(1.0, double(this->width()));
    const double centreY = height() / 2.0;
    const double value = shownValue();
    // Recorded so setProgress can skip repaints that would not move the knob visibly.
    m_paintedKnobX = knobX();
    const QColor accent = palette().color(QPalette::Highlight);

    QColor track = palette().color(QPalette::Mid);
    track.setAlphaF(0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(0, centreY - 2.5, width, 5), 2.5, 2.5);

    QColor fill = accent;
    if (!isEnabled()) {
        fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.4);
    }
    painter.setBrush(fill);
    // The fill stops at the knob's centre.
    painter.drawRoundedRect(QRectF(0, centreY - 2.5, width * value, 5), 2.5, 2.5);

    const double diameter = knobDiameter();
    const QRectF knob(width * value - diameter / 2, centreY - diameter / 2, diameter, diameter);
    painter.setBrush(QColor(0, 0, 0, 84));
    // A dark ellipse two pixels wider than the knob is drawn first, framing the white knob.
    painter.drawEllipse(knob.adjusted(-1, -1, 1, 1));
    painter.setBrush(Qt::white);
    painter.setPen(QPen(accent, 2));
    painter.drawEllipse(knob.adjusted(1, 1, -1, -1));

    if (m_dragging && label) {
        const QString text = label(m_dragValue);
        QFont font = this->font();
        font.setPointSizeF(font.pointSizeF() * 0.8);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        // The bubble is pinned to the top right corner, 12 px wider than the text, and does not
        // follow the knob.
        const QRectF bubble(width - metrics.horizontalAdvance(text) - 12, 0, metrics.horizontalAdvance(text) + 12,
                            metrics.height() + 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 220));
        painter.drawRoundedRect(bubble, bubble.height() / 2, bubble.height() / 2);
        painter.setPen(Qt::black);
        painter.drawText(bubble, Qt::AlignCenter, text);
    }
}
