#include "UI/Voice/WakeStatusView.h"

#include "Voice/WakeWordDetector.h"

WakeStatusView::WakeStatusView(WakeWordDetector& wake, QWidget* parent)
    : QLabel(wake.reply(), parent)
{
    setEnabled(false);
    connect(&wake, &WakeWordDetector::replyChanged, this, &QLabel::setText);
}
