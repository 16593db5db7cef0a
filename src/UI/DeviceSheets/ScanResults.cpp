/*
 * Classifies hosts found by the scan and turns them into camera records without touching widgets.
 * usable() normalises a host's service address first, and isOnvif, canAdd and makeDevice all read
 * that normalised form. As a result, the counts line, the add buttons and the stored protocol
 * agree. isAlreadyAdded matches stored devices by host text so a scan does not add a camera twice.
 */
#include "UI/DeviceSheets/ScanResults.h"
#include "Core/TextTrim.h"

#include "Discovery/PortScanner.h"
#include "UI/DeviceSheets/AddressValidation.h"
#include "UI/Common/SheetStyle.h"

#include <QHostAddress>

namespace ScanResults {

bool hasUsableAddress(const OnvifDevice& host)
{
    QHostAddress address;
    // The round-trip comparison rejects text that QHostAddress accepts but writes differently, and
    // the protocol check rejects IPv6, so only canonical dotted IPv4 text passes.
    return address.setAddress(host.ip) && address.protocol() == QAbstractSocket::IPv4Protocol
           && address.toString() == host.ip;
}

OnvifDevice usable(const OnvifDevice& host)
{
    OnvifDevice copy = host;
    copy.serviceURL = trimSpacesAndTabs(copy.serviceURL);
    if (!AddressValidation::isServiceAddress(copy.serviceURL)) {
        // A service address is derived from the open ports only for a host with a usable IPv4
        // address; with no hint, the result is an empty string, which the checks below read as no
        // service address.
        const auto hinted = hasUsableAddress(copy) ? PortScanner::onvifServiceURL(copy.ip, copy.openPorts) : std::nullopt;
        copy.serviceURL = hinted.value_or(QString());
    }
    return copy;
}

bool isOnvif(const OnvifDevice& host)
{
    // A vendor hint from the open ports alone makes a host count as ONVIF, even without a service
    // address.
    return !usable(host).serviceURL.isEmpty() || PortScanner::hint(host.openPorts).has_value();
}

bool isRtspOnly(const OnvifDevice& host)
{
    // Excluding ONVIF hosts keeps the two counts disjoint even when an ONVIF host also has port
    // 554 open.
    return !isOnvif(host) && host.openPorts.contains(554);
}

bool canAdd(const OnvifDevice& host)
{
    // A valid service address is enough even when the IP is not dotted IPv4; otherwise the IPv4
    // address alone allows an RTSP record.
    return !usable(host).serviceURL.isEmpty() || hasUsableAddress(host);
}

QString countsLine(const QList<OnvifDevice>& hosts)
{
    // Each host counts at most once in each figure, and hosts that match neither appear only in
    // the total. For example, five hosts with two ONVIF and one RTSP-only give totals of 5, 2 and
    // 1.
    const auto onvif = std::count_if(hosts.begin(), hosts.end(), isOnvif);
    const auto rtspOnly = std::count_if(hosts.begin(), hosts.end(), isRtspOnly);
    return QStringLiteral("发现 %1 个地址 · ONVIF %2 个 · 仅 RTSP %3 个").arg(hosts.size()).arg(onvif).arg(rtspOnly);
}

QString channelsText(const OnvifDevice& host)
{
    return host.sources.join(u'+');
}

QColor kindColor(const QString& kindLabel)
{
    if (kindLabel == QLatin1String("ONVIF"))
        return SheetStyle::kBlue;
    if (kindLabel == QLatin1String("RTSP"))
        return SheetStyle::kOrange;
    if (kindLabel == QLatin1String("ZEV"))
        return SheetStyle::kPurple;
    // Unknown labels get an invalid colour, which ScanView's badge() turns into a neutral grey.
    return {};
}

bool isAlreadyAdded(const OnvifDevice& host, const QList<CameraDevice>& devices)
{
    return std::any_of(devices.begin(), devices.end(), [&](const CameraDevice& device) {
        // The comparison is plain text equality, so differently spelled forms of the same address
        // do not match.
        return AddressValidation::hostOf(device.onvifURL) == host.ip
               || AddressValidation::hostOf(device.rtspURL) == host.ip;
    });
}

CameraDevice makeDevice(const OnvifDevice& found, const QString& username, const QString& password, double now)
{
    // The host is normalised again here, so the record uses the same service address the row
    // showed.
    const OnvifDevice host = usable(found);
    CameraDevice device;
    device.name = host.name();
    device.username = username;
    device.password = password;
    device.createdAt = now;
    if (isOnvif(host)) {
        device.protocolType = CameraDevice::ProtocolType::Onvif;
        device.onvifURL = host.serviceURL;
        if (const auto hint = PortScanner::hint(host.openPorts))
            device.manufacturer = QString::fromUtf8(hint->vendor);
    } else {
        device.protocolType = CameraDevice::ProtocolType::Rtsp;
        device.rtspURL = QStringLiteral("rtsp://") + host.ip + QStringLiteral(":554") + kDefaultRtspPath;
    }
    return device;
}

}  // namespace ScanResults
