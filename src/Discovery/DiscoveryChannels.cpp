/*
 * Builds the blocking network operations that LAN discovery runs on a worker thread, either all
 * real or as a caller's partial set topped up with real ones. system() makes one WS-Discovery
 * prober and one port scanner and wraps each operation in a lambda that holds its own copy of
 * them. completed() copies the caller's set and fills only its empty members from a fresh system()
 * set, so a test can replace any subset.
 */
#include "Discovery/DiscoveryChannels.h"

#include "Discovery/WSDiscovery.h"

DiscoveryChannels DiscoveryChannels::system(const DiscoveryInterfaces::Filter& filter, double timeScale,
                                            const StopFlag& stop)
{
    // One prober and one scanner serve every lambda below; the same filter, time scale and stop
    // flag reach both.
    const WSDiscovery prober(WSDiscovery::Options{filter, timeScale, stop});
    // The scanner reads the neighbour table from /proc/net/arp and has 554 plus the hint ports as
    // its default port list.
    const PortScanner scanner(PortScanner::Options{filter, timeScale, QStringLiteral("/proc/net/arp"), stop},
                              PortScanner::onvifPorts());
    DiscoveryChannels channels;
    channels.probeMulticast = [prober](double timeout) { return prober.probe(timeout); };
    channels.probeUnicast = [prober](const QStringList& hosts, double timeout) {
        return prober.probeUnicast(hosts, timeout);
    };
    channels.subnetPrefix = [scanner] { return scanner.localSubnetPrefix(); };
    channels.activeHosts = [scanner](const QString& prefix) { return scanner.activeHosts(prefix); };
    // localIPv4Addresses is static, so no scanner is captured here.
    channels.ownAddresses = [] { return PortScanner::localIPv4Addresses(); };
    channels.scanCandidates = [scanner](const QStringList& candidates) {
        return scanner.scanLocalSubnet(candidates);
    };
    // The QSet argument selects the overload that picks candidates itself; scanCandidates above
    // uses the list overload, which scans exactly the given hosts.
    channels.scanSubnet = [scanner](const QSet<QString>& excluding) { return scanner.scanLocalSubnet(excluding); };
    return channels;
}

DiscoveryChannels DiscoveryChannels::completed(const DiscoveryInterfaces::Filter& filter, double timeScale,
                                               const StopFlag& stop) const
{
    // The real set is built on every call, even when no member turns out to be empty.
    const DiscoveryChannels real = system(filter, timeScale, stop);
    DiscoveryChannels result = *this;
    // Generic lambda so one helper works for all seven std::function types; a member that is
    // already set is kept.
    auto fill = [](auto& member, const auto& fallback) {
        if (!member)
            member = fallback;
    };
    fill(result.probeMulticast, real.probeMulticast);
    fill(result.probeUnicast, real.probeUnicast);
    fill(result.subnetPrefix, real.subnetPrefix);
    fill(result.activeHosts, real.activeHosts);
    fill(result.ownAddresses, real.ownAddresses);
    fill(result.scanCandidates, real.scanCandidates);
    fill(result.scanSubnet, real.scanSubnet);
    return result;
}
