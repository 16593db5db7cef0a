/*
 * Holds the shared look of the events UI: colours taken from the application palette or the sheet
 * style, and a symbol and colour for each event kind and subscription phase. It also provides
 * scaled fonts, the time-stamp format, and a de-duplicated list of symbol names gathered from
 * those mappings and a fixed set.
 */
#include "UI/Events/EventLook.h"

#include "UI/Common/SheetStyle.h"

#include <QApplication>
#include <QPalette>

namespace EventLook {

using Phase = EventMonitor::SubscriptionState::Phase;

QColor secondary()
{
    // The disabled text colour serves as the dimmed secondary tone, so it follows the palette.
    return QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
}

QColor accent()
{
    return QApplication::palette().color(QPalette::Highlight);
}

QColor kindColor(CameraEventKind kind)
{
    switch (kind) {
    case CameraEventKind::People:
    case CameraEventKind::Intrusion: return SheetStyle::kRed;
    case CameraEventKind::Motion:
    case CameraEventKind::LineCross: return SheetStyle::kOrange;
    case CameraEventKind::Tamper: return SheetStyle::kPurple;
    case CameraEventKind::Smart: return SheetStyle::kBlue;
    case CameraEventKind::Other: return secondary();
    }
    // Reached only for a value outside the listed kinds, which then falls back to the secondary
    // tone.
    return secondary();
}

PhaseLook phaseLook(Phase phase)
{
    switch (phase) {
    case Phase::Idle: return {QStringLiteral("circle.dashed"), SheetStyle::kOrange};
    case Phase::Probing: return {QStringLiteral("magnifyingglass"), SheetStyle::kOrange};
    case Phase::Subscribing: return {QStringLiteral("arrow.triangle.2.circlepath"), SheetStyle::kOrange};
    case Phase::Active: return {QStringLiteral("dot.radiowaves.left.and.right"), SheetStyle::kGreen};
    case Phase::Unsupported: return {QStringLiteral("slash.circle"), secondary()};
    case Phase::Failed: return {QStringLiteral("exclamationmark.triangle"), SheetStyle::kRed};
    }
    // Out-of-range phases get the Idle look.
    return {QStringLiteral("circle.dashed"), SheetStyle::kOrange};
}

QFont font(Style style, const QFont& base)
{
    QFont font = base;
    // A font sized in pixels reports a point size of -1, so 10 pt is used as the base instead. For
    // example, Caption on a 12 pt base gives 10.8 pt.
    const double size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    switch (style) {
    case Style::Callout: font.setPointSizeF(size * 0.95); break;
    case Style::Caption: font.setPointSizeF(size * 0.9); break;
    case Style::Caption2: font.setPointSizeF(size * 0.8); break;
    case Style::Headline:
        font.setPointSizeF(size * 1.05);
        font.setBold(true);
        break;
    case Style::Title3: font.setPointSizeF(size * 1.4); break;
    }
    return font;
}

QString stampText(const QDateTime& time)
{
    // The time is converted to local time first, and the year is left out.
    return time.toLocalTime().toString(QStringLiteral("MM-dd HH:mm:ss"));
}

QStringList symbolNames()
{
    QStringList names;
    for (CameraEventKind kind : kAllCameraEventKinds)
        names << cameraEventKindSymbolName(kind);
    for (Phase phase : {Phase::Idle, Phase::Probing, Phase::Subscribing, Phase::Active, Phase::Unsupported,
                        Phase::Failed})
        names << phaseLook(phase).symbol;
    names << QStringLiteral("line.3.horizontal.decrease.circle") << QStringLiteral("bell.slash")
          << QStringLiteral("speaker.wave.2") << QStringLiteral("speaker.slash") << QStringLiteral("trash")
          << QStringLiteral("1.circle") << QStringLiteral("2.circle") << QStringLiteral("3.circle")
          << QStringLiteral("chevron.up") << QStringLiteral("list.bullet") << QStringLiteral("xmark");
    // Keeps the first of each repeated name, so the order stays kinds, then phases, then the fixed
    // names.
    names.removeDuplicates();
    return names;
}

}  // namespace EventLook
