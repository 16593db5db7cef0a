#pragma once

#include "Core/CameraDevice.h"
#include "Discovery/OnvifDevice.h"

#include <QColor>
#include <QList>
#include <QString>

// How the scan sheet reads discovered hosts and turns them into cameras. Plain values,
// no widgets.
namespace ScanResults {

// The host as the sheet uses it: a service address that is not http(s) with a host is
// dropped, and a missing one comes from the vendor hint of the open ports, so the badge,
// the counts and the stored device all agree.
OnvifDevice usable(const OnvifDevice& host);

bool isOnvif(const OnvifDevice& host);     // a service address or a vendor hint
bool isRtspOnly(const OnvifDevice& host);  // neither, but port 554 open
// Only dotted IPv4 addresses become stream addresses; a host with neither a usable
// service address nor such an address cannot be added.
bool hasUsableAddress(const OnvifDevice& host);
bool canAdd(const OnvifDevice& host);

// "发现 N 个地址 · ONVIF a 个 · 仅 RTSP b 个"
QString countsLine(const QList<OnvifDevice>& hosts);
QString channelsText(const OnvifDevice& host);  // "组播+端口扫描", "" when none
QColor kindColor(const QString& kindLabel);     // invalid colour = the secondary text colour

// Some stored device's ONVIF or main RTSP address has exactly this host.
bool isAlreadyAdded(const OnvifDevice& host, const QList<CameraDevice>& devices);

// The camera record for a host, with the sheet's credentials exactly as typed.
CameraDevice makeDevice(const OnvifDevice& host, const QString& username, const QString& password, double now);

inline const QString kDefaultRtspPath = QStringLiteral("/stream1");

}  // namespace ScanResults
