#pragma once

#include "Events/EventModels.h"
#include "Events/EventMonitor.h"

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

// How the event screens draw kinds and subscription phases: one table of symbols and
// colours for the list, the channel panel and the alert banner.
namespace EventLook {

struct PhaseLook {
    QString symbol;
    QColor color;
};

QColor kindColor(CameraEventKind kind);
PhaseLook phaseLook(EventMonitor::SubscriptionState::Phase phase);

// The dimmed secondary foreground and the accent colour of the application palette.
QColor secondary();
QColor accent();

// The platform text styles the screens are designed with.
enum class Style { Callout, Caption, Caption2, Headline, Title3 };
QFont font(Style style, const QFont& base = QFont());

// "MM-dd HH:mm:ss" in local time.
QString stampText(const QDateTime& time);

// Every symbol name the event screens draw.
QStringList symbolNames();

}  // namespace EventLook
