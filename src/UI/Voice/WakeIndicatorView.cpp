#include "UI/Voice/WakeIndicatorView.h"

#include "Voice/WakeWordDetector.h"

WakeIndicatorView::WakeIndicatorView(WakeWordDetector& wake, int barCount, QWidget* parent)
    : QToolButton(parent)
    , m_wake(wake)
    , m_barCount(barCount)
{
    setText(QStringLiteral("语音"));
    setEnabled(false);  // the voice session is not available yet
}
