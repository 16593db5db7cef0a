/*
 * Paints one day as a strip and maps between x positions and seconds after m_dayStart, with 86400
 * s spread across the width. The cursor comes from the drag (m_dragSec) or from the current clip's
 * start plus the position in it. paintEvent records where it drew the cursor so setCurrent can
 * skip sub-pixel moves. drag and endDrag report moments through onScrub, with isFinal true only
 * from endDrag, and moves inside the strip report the hovered moment through onHover.
 */
#include "UI/Playback/DayTimeline.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

DayTimeline::DayTimeline(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DayTimeline::setClips(const QList<RecordingClip>& clips)
{
    // Equal lists skip the repaint; this relies on RecordingClip's equality.
    if (clips == m_clips)
        return;
    m_clips = clips;
    update();
}

void DayTimeline::setDayStart(const QDateTime& dayStart)
{
    if (dayStart == m_dayStart)
        return;
    m_dayStart = dayStart;
    update();
}

void DayTimeline::setCurrent(const std::optional<QString>& clipID, double positionInClip)
{
    if (clipID == m_currentClipID && positionInClip == m_positionInClip)
        return;
    m_currentClipID = clipID;
    // m_paintedCursorX starts at -2, so even a first report that gives no cursor (-1) repaints.
    m_positionInClip = positionInClip;
    // A day is some 86 s a pixel: most position reports leave the cursor where it is.
    if (std::abs(cursorX() - m_paintedCursorX) >= 0.5)
        update();
}

QRectF DayTimeline::spanRect(const RecordingClip& clip, const QDateTime& dayStart, QSizeF size)
{
    const double width = std::max(1.0, size.width());
    // A clip starting before the day or after its end gives a negative or too large start, which
    // places the span off the strip.
    const double start = double(dayStart.msecsTo(clip.start)) / 1000.0;
    // A clip of unknown length is drawn as 8 s, and every span is at least 4 px wide. For example,
    // on an 864 px strip a 60 s clip comes to 0.6 px and is widened to 4.
    const double length = clip.duration.value_or(kUnknownDrawnLength);
    return QRectF(width * start / kDaySeconds, kVerticalInset, std::max(width * length / kDaySeconds, kMinSpanWidth),
                  size.height() - 2 * kVerticalInset - kTickBand);
}

double DayTimeline::fractionAt(double x, double width)
{
    return std::clamp(x / std::max(1.0, width), 0.0, 1.0);
}

double DayTimeline::cursorX() const
{
    const double cursor = cursorSeconds();
    const double width = std::max(1.0, double(this->width()));
    // -1 passes through for no cursor; a cursor past the day's end stops at the right edge.
    return cursor < 0 ? -1 : std::clamp(width * cursor / kDaySeconds, 0.0, width);
}

double DayTimeline::cursorSeconds() const
{
    if (m_dragging)
        return m_dragSec;
    if (!m_currentClipID)
        return -1;
    // Linear search by id; a current clip missing from the day's list gives no cursor.
    for (const RecordingClip& clip : m_clips) {
        if (clip.id == *m_currentClipID)
            return double(m_dayStart.msecsTo(clip.start)) / 1000.0 + m_positionInClip;
    }
    return -1;
}

void DayTimeline::drag(double x)
{
    m_dragging = true;
    // For example, x 300 on a 600 px strip gives 43200 s after the day's start.
    m_dragSec = kDaySeconds * fractionAt(x, width());
    update();
    // Seconds become whole milliseconds, truncated toward zero.
    if (onScrub)
        onScrub(m_dayStart.addMSecs(qint64(m_dragSec * 1000)), false);
}

void DayTimeline::endDrag()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    update();
    if (onScrub)
        onScrub(m_dayStart.addMSecs(qint64(m_dragSec * 1000)), true);
}

void DayTimeline::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        drag(event->position().x());
}

void DayTimeline::mouseMoveEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    // Hover updates only inside the strip, but a drag keeps following the pointer outside it,
    // clamped by fractionAt.
    if (rect().contains(event->position().toPoint())) {
        m_hoverX = x;
        if (onHover)
            onHover(m_dayStart.addMSecs(qint64(kDaySeconds * fractionAt(x, width()) * 1000)));
    }
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        drag(x);
    // Repaints on every move so the hover line follows the pointer.
    update();
}

void DayTimeline::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    // The final moment is taken from the release position, which may differ from the last move.
    m_dragSec = kDaySeconds * fractionAt(event->position().x(), width());
    endDrag();
}

void DayTimeline::leaveEvent(QEvent*)
{
    // onHover with no moment tells the owner that the pointer has left.
    m_hoverX.reset();
    if (onHover)
        onHover(std::nullopt);
    update();
}

void DayTimeline::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Disabling, and hiding below, end a running drag with a final onScrub at the last dragged
    // moment. When idle, endDrag does nothing.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        endDrag();
}

void DayTimeline::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    endDrag();
}

void DayTimeline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = this->size();
    const double width = std::max(1.0, size.width());
    const double height = size.height();
    const QColor accent = palette().color(QPalette::Highlight);
    QColor secondary = palette().color(QPalette::WindowText);

    QColor background = palette().color(QPalette::Base);
    background.setAlphaF(0.7);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size), 6, 6);

    QColor tick = secondary;
    tick.setAlphaF(0.45);
    painter.setPen(QPen(tick, 1));
    for (int hour = 0; hour <= 24; hour += 6) {
        // The 24 h tick is pulled half a pixel inside so its 1 px line is not cut off at the right
        // edge.
        const double x = std::min(width * hour / 24.0, width - 0.5);
        painter.drawLine(QPointF(x, height - kTickBand), QPointF(x, height));
    }

    // Every span in one pass: a day of thousands of clips costs one walk.
    painter.setPen(Qt::NoPen);
    QColor faint = accent;
    faint.setAlphaF(0.5);
    QPainterPath others, current;
    for (const RecordingClip& clip : m_clips) {
        const QRectF span = spanRect(clip, m_dayStart, size);
        (m_currentClipID && clip.id == *m_currentClipID ? current : others).addRoundedRect(span, 2, 2);
    }
    painter.fillPath(others, faint);
    // Filled after the others so the current clip's span lies on top where spans overlap.
    painter.fillPath(current, accent);

    const double bandHeight = height - 2 * kVerticalInset - kTickBand;
    // The hover line is hidden during a drag, since the red cursor then follows the pointer.
    if (m_hoverX && !m_dragging) {
        QColor hover = secondary;
        hover.setAlphaF(0.35);
        painter.fillRect(QRectF(*m_hoverX - 0.5, kVerticalInset, 1, bandHeight), hover);
    }
    const double cursor = cursorSeconds();
    // Stored even when it is -1, so setCurrent also compares against having no cursor.
    m_paintedCursorX = cursorX();
    if (cursor >= 0) {
        const double x = m_paintedCursorX;
        painter.fillRect(QRectF(x - 0.75, kVerticalInset, 1.5, bandHeight), Qt::red);
        QPainterPath head;
        head.moveTo(x, kVerticalInset);
        // The cursor head is a 9 px wide triangle pointing down onto the band's top edge.
        head.lineTo(x - 4.5, kVerticalInset - 6);
        head.lineTo(x + 4.5, kVerticalInset - 6);
        head.closeSubpath();
        painter.fillPath(head, Qt::red);
    }
}
