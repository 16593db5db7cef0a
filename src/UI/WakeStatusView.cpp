/*
 * A label that starts with the detector's reply, takes each new reply as its text, and is
 * disabled.
 */
#include "UI/WakeStatusView.h"

#include "Events/WakeWordDetector.h"

WakeStatusView::WakeStatusView(WakeWordDetector& wake, QWidget* parent)
    : QLabel(wake.reply(), parent)
{
    setEnabled(false);
    connect(&wake, &WakeWordDetector::replyChanged, this, &QLabel::setText);
}
