/*
 * A fixed 42 by 34 cell calls onPress once for a left-button press and onRelease once for that
 * press, with m_pressed guarding both so that neither repeats. release() is shared by the mouse
 * release and by the events that mean a release can no longer arrive.
 */
#include "UI/Common/HoldButton.h"

#include "UI/Common/SymbolIcon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

HoldButton::HoldButton(const QString& symbol, const QString& help, std::function<void()> onPress,
                       std::function<void()> onRelease, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_onPress(std::move(onPress))
    , m_onRelease(std::move(onRelease))
{
    setFixedSize(42, 34);
    setToolTip(help);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
}

void HoldButton::setHoldEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    update();
}

bool HoldButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::UngrabMouse:
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        release();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void HoldButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    event->accept();
    // The press is accepted even while disabled, but a disabled cell starts no hold, and a second
    // press while held is ignored.
    if (!m_enabled || m_pressed)
        return;
    m_pressed = true;
    update();
    m_onPress();
}

void HoldButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    release();
}

// Does nothing unless a press is held, so a mouse release after a focus loss does not call
// onRelease a second time.
void HoldButton::release()
{
    if (!m_pressed)
        return;
    m_pressed = false;
    update();
    m_onRelease();
}

void HoldButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_enabled ? 1.0 : 0.35);
    QPainterPath shape;
    // The half-pixel inset keeps the antialiased edge inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlphaF(0.9f);
    painter.fillPath(shape, m_pressed ? fill : QColor(255, 255, 255, 41));
    constexpr int kSymbolSize = 16;
    const QPixmap symbol =
        SymbolIcon::tinted(m_symbol, kSymbolSize, m_pressed ? QColor(Qt::white) : QColor(255, 255, 255, 230));
    // Centers the 16-pixel symbol, which puts it at 13,9 in the 42 by 34 cell.
    painter.drawPixmap((width() - kSymbolSize) / 2, (height() - kSymbolSize) / 2, symbol);
}
