/*
 * Checks SidebarModel::rows, which turns one SidebarInputs value into the sidebar's list of rows,
 * and SidebarModel::unreadCount. Each table case starts from default inputs, changes a few fields
 * and checks the rows returned. With nothing set, the list holds six rows: the "监控" section title,
 * the grid, events, playback and analysis entries, and the device header. A discovery hint goes in
 * before the header, and one device row per device follows the header in input order. The helpers
 * find a row by kind and build devices and capability records as a probe would leave them.
 */
#include "UI/MainWindow/SidebarModel.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Kind = SidebarRow::Kind;
using Trailing = SidebarRow::Trailing;

// Returns a pointer into rows, so it is usable only while that list lives; nullptr when no row has
// the kind, which the no-hint case relies on.
const SidebarRow* find(const QList<SidebarRow>& rows, Kind kind)
{
    for (const SidebarRow& row : rows) {
        if (row.kind == kind)
            return &row;
    }
    return nullptr;
}

// Each flag adds one piece of a probe result; the device cases show the PTZ mark needs both the
// PTZ service and a configuration, while the events mark needs only the events service.
OnvifCapabilities probed(bool ptzService, bool ptzConfiguration, bool events)
{
    // fresh() alone also serves as the "failed probe" record, which must give no marks at all.
    OnvifCapabilities caps = OnvifCapabilities::fresh();
    if (ptzService)
        caps.services << OnvifCapabilities::Service{QStringLiteral("http://www.onvif.org/ver20/ptz/wsdl"),
                                                    QStringLiteral("http://10.0.0.5/onvif/ptz"), QStringLiteral("2.0")};
    if (ptzConfiguration)
        caps.ptzConfigurations << QStringLiteral("PTZConfig0");
    if (events)
        caps.services << OnvifCapabilities::Service{QStringLiteral("http://www.onvif.org/ver10/events/wsdl"),
                                                    QStringLiteral("http://10.0.0.5/onvif/events"), QStringLiteral("2.0")};
    return caps;
}

// Only name, protocol and credentials vary; the RTSP URL is the same for every device.
CameraDevice device(const QString& name, CameraDevice::ProtocolType protocol, const QString& user, const QString& password)
{
    CameraDevice d;
    d.name = name;
    d.protocolType = protocol;
    d.rtspURL = QStringLiteral("rtsp://10.0.0.5/stream1");
    d.username = user;
    d.password = password;
    return d;
}

TEST(SidebarModel, NavigationRowsAndTheDiscoveryHint)
{
    struct Case {
        const char* label;
        std::function<void(SidebarInputs&)> setup;
        std::function<void(const QList<SidebarRow>&)> check;
    } cases[] = {
        {"initial state", [](SidebarInputs&) {},
         [](const QList<SidebarRow>& rows) {
             // Default inputs: title, four entries, header, and no devices or hint.
             ASSERT_EQ(rows.size(), 6);
             EXPECT_EQ(rows[0].title, QStringLiteral("监控"));
             EXPECT_EQ(rows[1].title, QStringLiteral("多画面监控"));
             EXPECT_EQ(rows[1].icon, QStringLiteral("square.grid.2x2"));
             // The grid entry carries the checkmark by default because the default navigation
             // shows the monitor and not the events.
             EXPECT_EQ(rows[1].trailing, Trailing::Checkmark);
             EXPECT_EQ(rows[2].icon, QStringLiteral("bell.badge"));
             EXPECT_FALSE(rows[2].alertTint);
             EXPECT_EQ(rows[2].trailing, Trailing::None);
             // With clipCount zero, playback shows the "无录像" text instead of a count.
             EXPECT_EQ(rows[3].trailing, Trailing::Text);
             EXPECT_EQ(rows[3].trailingText, QStringLiteral("无录像"));
             EXPECT_EQ(rows[3].tooltip, QStringLiteral("按日期回看录像，可拖动时间轴定位"));
             EXPECT_EQ(rows[4].icon, QStringLiteral("doc.text.magnifyingglass"));
             EXPECT_EQ(rows[4].tooltip, QStringLiteral("读一天发生了什么，并按自然语言检索事件"));
             EXPECT_EQ(rows[5].kind, Kind::Header);
             EXPECT_EQ(rows[5].title, QStringLiteral("设备 (0)"));
         }},
        {"unread events win over the checkmark",
         [](SidebarInputs& in) {
             // Showing events would put a checkmark on that entry, but 12 unread turns it into a
             // red badge reading "12".
             in.unreadCount = 12;
             in.navigation.showEvents = true;
             in.navigation.showMonitor = false;
         },
         [](const QList<SidebarRow>& rows) {
             const SidebarRow* events = find(rows, Kind::Events);
             EXPECT_EQ(events->trailing, Trailing::Badge);
             EXPECT_EQ(events->trailingText, QStringLiteral("12"));
             EXPECT_TRUE(events->alertTint);
             EXPECT_EQ(find(rows, Kind::Monitor)->trailing, Trailing::None);
         }},
        {"all read: checkmark",
         [](SidebarInputs& in) { in.navigation.showEvents = true; },
         [](const QList<SidebarRow>& rows) {
             EXPECT_EQ(find(rows, Kind::Events)->trailing, Trailing::Checkmark);
             // showMonitor is left on here, yet the grid loses its mark because the events screen
             // is shown.
             EXPECT_EQ(find(rows, Kind::Monitor)->trailing, Trailing::None) << "the grid mark needs the events off";
         }},
        {"muted without unread: slashed bell in the accent colour",
         [](SidebarInputs& in) { in.muted = true; },
         [](const QList<SidebarRow>& rows) {
             // Muting swaps the icon; the red tint still depends only on unread events, as the
             // next case shows with one unread.
             EXPECT_EQ(find(rows, Kind::Events)->icon, QStringLiteral("bell.slash"));
             EXPECT_FALSE(find(rows, Kind::Events)->alertTint);
         }},
        {"muted with unread: red",
         [](SidebarInputs& in) {
             in.muted = true;
             in.unreadCount = 1;
         },
         [](const QList<SidebarRow>& rows) {
             EXPECT_EQ(find(rows, Kind::Events)->icon, QStringLiteral("bell.slash"));
             EXPECT_TRUE(find(rows, Kind::Events)->alertTint);
         }},
        {"no recordings even while playback shows",
         [](SidebarInputs& in) { in.navigation.showPlayback = true; },
         [](const QList<SidebarRow>& rows) { EXPECT_EQ(find(rows, Kind::Playback)->trailingText, QStringLiteral("无录像")); }},
        {"clip count", [](SidebarInputs& in) { in.clipCount = 37; },
         [](const QList<SidebarRow>& rows) {
             EXPECT_EQ(find(rows, Kind::Playback)->trailing, Trailing::Count);
             EXPECT_EQ(find(rows, Kind::Playback)->trailingText, QStringLiteral("37"));
         }},
        {"clips and playback shown",
         [](SidebarInputs& in) {
             // With 37 clips the trailing is a count, and showing playback replaces it with a
             // checkmark; with no clips (the case before) the "无录像" text stays even while shown.
             in.clipCount = 37;
             in.navigation.showPlayback = true;
         },
         [](const QList<SidebarRow>& rows) { EXPECT_EQ(find(rows, Kind::Playback)->trailing, Trailing::Checkmark); }},
        {"analysis", [](SidebarInputs& in) { in.navigation.showAnalysis = true; },
         [](const QList<SidebarRow>& rows) { EXPECT_EQ(find(rows, Kind::Analysis)->trailing, Trailing::Checkmark); }},
        {"discovery hint after a run",
         [](SidebarInputs& in) { in.discoveredCount = 3; },
         [](const QList<SidebarRow>& rows) {
             // The hint takes index 5 and pushes the header to 6, giving seven rows; its title
             // embeds discoveredCount, e.g. 3.
             ASSERT_EQ(rows.size(), 7);
             EXPECT_EQ(rows[5].kind, Kind::DiscoveryHint);
             EXPECT_EQ(rows[5].title, QStringLiteral("发现 3 个可用设备，点击添加"));
             EXPECT_EQ(rows[5].icon, QStringLiteral("sparkle.magnifyingglass"));
         }},
        {"no hint while a discovery runs",
         [](SidebarInputs& in) {
             // A running scan hides the hint even though three devices were found.
             in.discoveredCount = 3;
             in.isScanning = true;
         },
         [](const QList<SidebarRow>& rows) { EXPECT_EQ(find(rows, Kind::DiscoveryHint), nullptr); }},
    };
    // Each case gets fresh default inputs, so no setting leaks into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SidebarInputs in;
        c.setup(in);
        c.check(SidebarModel::rows(in));
    }
}

TEST(SidebarModel, DeviceRowsShowProtocolCredentialAndCapabilityMarks)
{
    using P = CameraDevice::ProtocolType;
    // The table's rules: RTSP devices ignore cached capabilities (the stale entry gives no marks),
    // credentials count as missing when exactly one of user and password is empty, and a space
    // counts as given.
    struct Case {
        CameraDevice device;
        std::optional<OnvifCapabilities> cached;
        QString icon;
        QString protocol;
        bool missing;
        bool ptz;
        bool events;
    } cases[] = {
        {device("onvif never probed", P::Onvif, "admin", "pw"), std::nullopt, "camera.circle", "ONVIF", false, false, false},
        {device("onvif ptz and events", P::Onvif, "admin", "pw"), probed(true, true, true), "camera.circle", "ONVIF", false,
         true, true},
        {device("ptz service without configurations", P::Onvif, "admin", "pw"), probed(true, false, true), "camera.circle",
         "ONVIF", false, false, true},
        {device("failed probe", P::Onvif, "admin", "pw"), OnvifCapabilities::fresh(), "camera.circle", "ONVIF", false,
         false, false},
        {device("rtsp with a stale entry", P::Rtsp, "admin", "pw"), probed(true, true, true), "play.circle", "RTSP", false,
         false, false},
        {device("user without password", P::Rtsp, "admin", ""), std::nullopt, "play.circle", "RTSP", true, false, false},
        {device("password without user", P::Onvif, "", "pw"), std::nullopt, "camera.circle", "ONVIF", true, false, false},
        {device("spaces count as given", P::Rtsp, " ", " "), std::nullopt, "play.circle", "RTSP", false, false, false},
    };
    // All devices go into one input; a capability record is stored by device id only where the
    // case has one, so nullopt means never probed.
    SidebarInputs in;
    for (const Case& c : cases) {
        in.devices << c.device;
        if (c.cached)
            in.capabilities.insert(c.device.id, *c.cached);
    }
    const QList<SidebarRow> rows = SidebarModel::rows(in);
    // Six fixed rows plus one per device, e.g. 6 + 8 = 14; the header at index 5 counts the
    // devices and device rows start at index 6 in table order.
    ASSERT_EQ(rows.size(), 6 + std::size(cases));
    EXPECT_EQ(rows[5].title, QStringLiteral("设备 (%1)").arg(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const SidebarRow& row = rows[6 + i];
        SCOPED_TRACE(c.device.name.toStdString());
        EXPECT_EQ(row.kind, Kind::Device);
        EXPECT_EQ(row.deviceID, c.device.id);
        EXPECT_EQ(row.title, c.device.name);
        EXPECT_EQ(row.icon, c.icon);
        EXPECT_EQ(row.protocol, c.protocol);
        EXPECT_EQ(row.missingCredentials, c.missing);
        EXPECT_EQ(row.ptzMark, c.ptz);
        EXPECT_EQ(row.eventMark, c.events);
    }
}

TEST(SidebarModel, UnreadCountsOnlyUnacknowledgedEvents)
{
    // Five default events with two acknowledged leave 3 unread; an empty list gives 0.
    QList<CameraEvent> events(5);
    events[1].acknowledged = true;
    events[3].acknowledged = true;
    EXPECT_EQ(SidebarModel::unreadCount(events), 3);
    EXPECT_EQ(SidebarModel::unreadCount({}), 0);
}

}  // namespace
