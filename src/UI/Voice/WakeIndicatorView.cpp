/*
 * Draws a rounded pill holding a microphone and a row of bars that follow the detector's state; a
 * left click toggles listening. refresh runs on each detector change: it updates the tooltip and
 * retargets an 80 ms animation toward the audio level, or 0 when idle. Each animation tick
 * repaints, and paintEvent reads the animation's current value, so bar heights glide between
 * levels. barHeights and helpText are static and depend only on their arguments.
 */
#include "UI/Voice/WakeIndicatorView.h"

#include "HotKey/HotKeyCenter.h"
#include "Voice/WakeWordDetector.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr double kBarWidth = 2.5;
constexpr double kBarGap = 2.0;
constexpr double kPartGap = 4.0;
constexpr double kMicWidth = 12.0;
constexpr double kPadX = 6.0;
constexpr double kPadY = 3.0;
// The tallest bar, i % 3 == 2 at level 1: 12 × (0.4 + 0.25 + 0.75) = 16.8.
constexpr double kMaxBar = 12.0 * (0.4 + 0.25 + 0.75);

const QColor kGreen(52, 199, 89);

QColor secondary(const QWidget& widget)
{
    return widget.palette().color(QPalette::PlaceholderText);
}

// A microphone: capsule, cradle and stand; filled while listening.
void drawMicrophone(QPainter& painter, const QRectF& box, const QColor& color, bool filled)
{
    // The corner radius is half the 5.5 width, so both ends of the capsule are fully round.
    const QRectF capsule(box.center().x() - 2.75, box.top() + 1, 5.5, 8.5);
    QPen pen(color, 1.3);
    painter.setPen(pen);
    painter.setBrush(filled ? QBrush(color) : Qt::NoBrush);
    painter.drawRoundedRect(capsule, 2.75, 2.75);
    painter.setBrush(Qt::NoBrush);
    const QRectF cradle(box.center().x() - 4.5, box.top() + 3.5, 9, 8.5);
    // Qt angles are in sixteenths of a degree; starting at 180° and sweeping 180°
    // counter-clockwise draws the lower half, a cradle under the capsule.
    painter.drawArc(cradle, 180 * 16, 180 * 16);
    painter.drawLine(QPointF(box.center().x(), cradle.bottom()), QPointF(box.center().x(), box.bottom() - 0.5));
}

}  // namespace

WakeIndicatorView::WakeIndicatorView(WakeWordDetector& wake, int barCount, QWidget* parent)
    : QWidget(parent)
    , m_wake(wake)
    , m_barCount(barCount)
    , m_level(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_level->setDuration(80);
    m_level->setEasingCurve(QEasingCurve::OutCubic);
    m_level->setStartValue(0.0);
    // Both ends start at 0, so while idle the first refresh finds target 0 already set and does
    // not start the animation.
    m_level->setEndValue(0.0);
    connect(m_level, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&m_wake, &WakeWordDetector::changed, this, &WakeIndicatorView::refresh);
    refresh();
}

QList<double> WakeIndicatorView::barHeights(int barCount, bool listening, float level)
{
    QList<double> heights;
    for (int i = 0; i < barCount; ++i) {
        // Repeats 0.25, 0.45, 0.65. Idle this gives heights of 3, 5.4 and 7.8; listening at level
        // 0.5 gives 7.5, 9.9 and 12.3.
        double fraction = (i % 3) * 0.2 + 0.25;
        if (listening)
            fraction += 0.75 * double(level);
        heights << std::max(3.0, 12.0 * fraction);
    }
    return heights;
}

QString WakeIndicatorView::helpText(bool listening, bool hotKeyReady)
{
    if (listening)
        return QStringLiteral("正在听（点击立即关闭麦克风）");
    if (hotKeyReady)
        return QStringLiteral("点击或按 ") + QString::fromUtf16(HotKeyCenter::kKeyText)
             + QStringLiteral(" 唤起语音（待机时不占用麦克风）");
    return QStringLiteral("点击唤起语音（待机时不占用麦克风）");
}

QSize WakeIndicatorView::sizeHint() const
{
    // For example, 5 bars give 12 + 12 + 4 + 12.5 + 8 = 48.5, so the width is 49 and the height is
    // ceil(6 + 16.8) = 23.
    const double width = 2 * kPadX + kMicWidth + kPartGap + m_barCount * kBarWidth + std::max(0, m_barCount - 1) * kBarGap;
    return QSize(int(std::ceil(width)), int(std::ceil(2 * kPadY + std::max(16.0, kMaxBar))));
}

void WakeIndicatorView::refresh()
{
    setToolTip(helpText(m_wake.isListening(), m_wake.hotKeyReady()));
    const double target = m_wake.isListening() ? double(m_wake.audioLevel()) : 0.0;
    // Restarts only when the target changes, so repeated signals at the same level do not restart
    // the animation. It resumes from the value on screen, so the bars do not jump.
    if (m_level->endValue().toDouble() != target) {
        const QVariant shown = m_level->currentValue();
        m_level->stop();
        // Before the animation has first run its current value can be invalid, so 0 is used.
        m_level->setStartValue(shown.isValid() ? shown.toDouble() : 0.0);
        m_level->setEndValue(target);
        m_level->start();
    }
    update();
}

void WakeIndicatorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool listening = m_wake.isListening();
    QColor background = listening ? kGreen : secondary(*this);
    background.setAlphaF(listening ? 0.12f : 0.08f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);

    const double midY = height() / 2.0;
    // The microphone box is 14 high and centred on the widget's middle.
    drawMicrophone(painter, QRectF(kPadX, midY - 7, kMicWidth, 14), listening ? kGreen : secondary(*this), listening);

    QColor bar = listening ? kGreen : secondary(*this);
    if (!listening)
        bar.setAlphaF(0.5f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(bar);
    const QVariant shown = m_level->currentValue();
    const float level = shown.isValid() ? float(shown.toDouble()) : 0.0f;
    double x = kPadX + kMicWidth + kPartGap;
    for (double h : barHeights(m_barCount, listening, level)) {
        painter.drawRoundedRect(QRectF(x, midY - h / 2, kBarWidth, h), 1, 1);
        x += kBarWidth + kBarGap;
    }
}

void WakeIndicatorView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the widget does not toggle, so pressing and then dragging off cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_wake.toggle();
}
