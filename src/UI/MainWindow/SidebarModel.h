#pragma once

#include "Events/EventModels.h"
#include "Core/CameraDevice.h"
#include "Onvif/OnvifCapabilities.h"
#include "UI/MainWindow/MainNavigation.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

// Everything the device sidebar shows, gathered from the window and the stores.
struct SidebarInputs {
    NavigationState navigation;
    QList<CameraDevice> devices;
    qsizetype discoveredCount = 0;
    bool isScanning = false;
    qsizetype unreadCount = 0;
    bool muted = false;
    qsizetype clipCount = 0;
    QHash<QUuid, OnvifCapabilities> capabilities;
};

// One line of the sidebar. Icons are symbol names (see SymbolIcon).
struct SidebarRow {
    enum class Kind { Header, Monitor, Events, Playback, Analysis, DiscoveryHint, Device };
    // What sits at the right end of a navigation row.
    enum class Trailing { None, Checkmark, Badge, Count, Text };

    Kind kind = Kind::Header;
    QString title;
    QString icon;
    bool alertTint = false;  // red icon instead of the accent colour
    Trailing trailing = Trailing::None;
    QString trailingText;
    QString tooltip;

    // Device rows only.
    QUuid deviceID;
    QString protocol;  // "ONVIF" or "RTSP"
    bool missingCredentials = false;
    bool ptzMark = false;
    bool eventMark = false;

    friend bool operator==(const SidebarRow&, const SidebarRow&) = default;
};

namespace SidebarModel {

qsizetype unreadCount(const QList<CameraEvent>& events);
// The rows top to bottom: the "监控" section, the discovery hint when there is one,
// the "设备 (n)" section. Marks come from the cached capabilities only.
QList<SidebarRow> rows(const SidebarInputs& inputs);
// The same split in two: everything above the device rows (ending with the "设备 (n)"
// header), and one device's row, so a long list is drawn row by row as it scrolls.
QList<SidebarRow> topRows(const SidebarInputs& inputs);
SidebarRow deviceRow(const CameraDevice& device, const QHash<QUuid, OnvifCapabilities>& capabilities);

}  // namespace SidebarModel
