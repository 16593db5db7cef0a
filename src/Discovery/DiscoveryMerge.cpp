/*
 * Merges hosts reported by WS-Discovery, unicast probes and the port scan into one record per IP,
 * leaving out hosts already stored as devices. A Table is seeded with knownHosts() of the store,
 * then absorbs discovery answers tagged with their channel and raw port hits; sortedHosts() gives
 * the result ordered by the last address number. isCamera and logKind classify a merged host by
 * its open ports and service URL.
 */
#include "Discovery/DiscoveryMerge.h"

#include <QUrl>

#include <algorithm>

namespace DiscoveryMerge {

QSet<QString> knownHosts(const QList<CameraDevice>& devices)
{
    QSet<QString> hosts;
    for (const CameraDevice& device : devices) {
        // The ONVIF address wins; the RTSP address is used only when the ONVIF one is empty, and a
        // URL without a host adds nothing.
        const QUrl url(device.onvifURL.isEmpty() ? device.rtspURL : device.onvifURL);
        if (url.isValid() && !url.host().isEmpty())
            hosts.insert(url.host());
    }
    return hosts;
}

OnvifDevice hostFromPortHit(const PortScanner::PortHit& hit)
{
    OnvifDevice host;
    host.ip = hit.ip;
    host.openPorts = hit.ports;
    // Ports are sorted before hint lookup, so when several hint ports are open the first matching
    // row of portHints() decides the guessed service URL.
    std::sort(host.openPorts.begin(), host.openPorts.end());
    // A hit on 2020 yields a guessed service URL that also becomes the only XAddr; a hit with only
    // 554 leaves both empty.
    if (const std::optional<QString> service = PortScanner::onvifServiceURL(hit.ip, host.openPorts)) {
        host.serviceURL = *service;
        host.xAddrs = {*service};
    }
    host.sources = {kPortScan};
    return host;
}

void Table::absorb(const OnvifDevice& host, const QString& source)
{
    // Hosts without an IP or already in the store are dropped silently.
    if (host.ip.isEmpty() || m_known.contains(host.ip))
        return;
    const auto existing = m_hosts.find(host.ip);
    if (existing == m_hosts.end()) {
        OnvifDevice added = host;
        // The sources the caller set are replaced by this one channel.
        added.sources = {source};
        m_hosts.insert(host.ip, added);
        return;
    }
    OnvifDevice& entry = existing.value();
    // The first non-empty service URL wins; later answers only add their channel to sources. A
    // port-scan entry with a guessed URL therefore keeps that URL and its XAddrs even when a
    // WS-Discovery answer arrives.
    if (entry.serviceURL.isEmpty() && !host.serviceURL.isEmpty()) {
        entry.serviceURL = host.serviceURL;
        entry.xAddrs = host.xAddrs;
        entry.scopes = host.scopes;
        entry.types = host.types;
        entry.metadataVersion = host.metadataVersion;
    }
    // Each channel is listed at most once, in the order it first reported the host.
    if (!entry.sources.contains(source))
        entry.sources << source;
}

void Table::absorb(const PortScanner::PortHit& hit)
{
    // Port hits do not check for an empty IP, unlike the other overload.
    if (m_known.contains(hit.ip))
        return;
    const auto existing = m_hosts.find(hit.ip);
    if (existing == m_hosts.end()) {
        m_hosts.insert(hit.ip, hostFromPortHit(hit));
        return;
    }
    OnvifDevice& entry = existing.value();
    // The latest hit's ports replace earlier ones; the service URL of an existing entry is left
    // unchanged.
    entry.openPorts = hit.ports;
    std::sort(entry.openPorts.begin(), entry.openPorts.end());
    if (!entry.sources.contains(kPortScan))
        entry.sources << kPortScan;
}

QList<OnvifDevice> Table::sortedHosts() const
{
    // QMap yields values in IP text order, which the stable sort keeps among hosts with the same
    // last number.
    QList<OnvifDevice> hosts = m_hosts.values();
    std::stable_sort(hosts.begin(), hosts.end(), [](const OnvifDevice& a, const OnvifDevice& b) {
        return PortScanner::ipSortKey(a.ip) < PortScanner::ipSortKey(b.ip);
    });
    return hosts;
}

bool isCamera(const OnvifDevice& host)
{
    // 554 is the RTSP port; any one of these three signs counts as a camera.
    return host.openPorts.contains(554) || !host.serviceURL.isEmpty() || PortScanner::hint(host.openPorts);
}

QString logKind(const OnvifDevice& host)
{
    // Checked before 554, so a host with both 554 and a hint port is logged as ONVIF.
    if (!host.serviceURL.isEmpty() || PortScanner::hint(host.openPorts))
        return QStringLiteral("ONVIF");
    if (host.openPorts.contains(554))
        return QStringLiteral("仅 RTSP");
    return QStringLiteral("其他设备");
}

}  // namespace DiscoveryMerge
