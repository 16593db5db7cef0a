/*
 * Turns the window's inputs into plain SidebarRow values without touching any widget. topRows()
 * builds the navigation section, the optional discovery hint and the device-count header;
 * deviceRow() builds one device line, and rows() joins the two. SidebarListModel calls deviceRow()
 * whenever a device row is read, so it depends only on its arguments.
 */
#include "UI/MainWindow/SidebarModel.h"

namespace SidebarModel {

namespace {

using Kind = SidebarRow::Kind;
using Trailing = SidebarRow::Trailing;

SidebarRow header(const QString& title)
{
    // A default row is a Header, so only the title is set.
    SidebarRow row;
    row.title = title;
    return row;
}

SidebarRow navigation(Kind kind, const QString& title, const QString& icon, bool checked, const QString& tooltip = {})
{
    SidebarRow row;
    row.kind = kind;
    row.title = title;
    row.icon = icon;
    // Callers may replace this trailing afterwards.
    row.trailing = checked ? Trailing::Checkmark : Trailing::None;
    row.tooltip = tooltip;
    return row;
}

SidebarRow eventsRow(const SidebarInputs& in)
{
    SidebarRow row = navigation(Kind::Events, QStringLiteral("事件告警"),
                                in.muted ? QStringLiteral("bell.slash") : QStringLiteral("bell.badge"),
                                in.navigation.showEvents);
    // Any unread event replaces the checkmark with a red badge showing the count and tints the
    // icon, even while the events screen is open.
    if (in.unreadCount >= 1) {
        row.alertTint = true;
        row.trailing = Trailing::Badge;
        row.trailingText = QString::number(in.unreadCount);
    }
    return row;
}

SidebarRow playbackRow(const SidebarInputs& in)
{
    SidebarRow row = navigation(Kind::Playback, QStringLiteral("录像回放"), QStringLiteral("play.rectangle.on.rectangle"),
                                in.navigation.showPlayback, QStringLiteral("按日期回看录像，可拖动时间轴定位"));
    // No clips shows text whether or not playback is open; otherwise the count shows only while
    // playback is closed, for example 12 clips gives "12", and an open playback keeps its
    // checkmark.
    if (in.clipCount == 0) {
        row.trailing = Trailing::Text;
        row.trailingText = QStringLiteral("无录像");
    } else if (!in.navigation.showPlayback) {
        row.trailing = Trailing::Count;
        row.trailingText = QString::number(in.clipCount);
    }
    return row;
}

}  // namespace

qsizetype unreadCount(const QList<CameraEvent>& events)
{
    return std::count_if(events.begin(), events.end(), [](const CameraEvent& event) { return !event.acknowledged; });
}

SidebarRow deviceRow(const CameraDevice& device, const QHash<QUuid, OnvifCapabilities>& capabilities)
{
    SidebarRow row;
    row.kind = Kind::Device;
    row.deviceID = device.id;
    row.title = device.displayName();
    const bool onvif = device.protocolType == CameraDevice::ProtocolType::Onvif;
    row.icon = onvif ? QStringLiteral("camera.circle") : QStringLiteral("play.circle");
    row.protocol = CameraDevice::protocolRawValue(device.protocolType).toUpper();
    // A missing username or a missing password is enough to flag the row.
    row.missingCredentials = device.username.isEmpty() || device.password.isEmpty();
    const auto cached = capabilities.constFind(device.id);
    if (onvif && cached != capabilities.constEnd()) {  // an entry left from before a switch to RTSP does not count
        // PTZ needs both a service address and at least one configuration; events need only the
        // service address.
        row.ptzMark = cached->ptzServiceURL().has_value() && !cached->ptzConfigurations.isEmpty();
        row.eventMark = cached->eventsServiceURL().has_value();
    }
    return row;
}

QList<SidebarRow> rows(const SidebarInputs& in)
{
    QList<SidebarRow> list = topRows(in);
    for (const CameraDevice& device : in.devices)
        list << deviceRow(device, in.capabilities);
    return list;
}

QList<SidebarRow> topRows(const SidebarInputs& in)
{
    const NavigationState& s = in.navigation;
    QList<SidebarRow> list{
        header(QStringLiteral("监控")),
        navigation(Kind::Monitor, QStringLiteral("多画面监控"), QStringLiteral("square.grid.2x2"),
                   s.showMonitor && !s.showEvents && !s.showPlayback),
        eventsRow(in),
        playbackRow(in),
        navigation(Kind::Analysis, QStringLiteral("AI 事件分析"), QStringLiteral("doc.text.magnifyingglass"),
                   s.showAnalysis, QStringLiteral("读一天发生了什么，并按自然语言检索事件")),
    };
    // The hint needs at least one discovered device and no scan in progress, and it sits just
    // before the final header, the slot SidebarListModel::setTopRows inserts into and removes
    // from.
    if (in.discoveredCount >= 1 && !in.isScanning) {
        SidebarRow hint;
        hint.kind = Kind::DiscoveryHint;
        hint.title = QStringLiteral("发现 %1 个可用设备，点击添加").arg(in.discoveredCount);
        hint.icon = QStringLiteral("sparkle.magnifyingglass");
        list << hint;
    }
    list << header(QStringLiteral("设备 (%1)").arg(in.devices.size()));
    return list;
}

}  // namespace SidebarModel
