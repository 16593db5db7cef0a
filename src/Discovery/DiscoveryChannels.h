#pragma once

#include "Discovery/OnvifDevice.h"
#include "Discovery/PortScanner.h"
#include "Discovery/StopFlag.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The network operations LAN discovery is built from. Each blocks and is called on a
// worker thread. system() gives the real ones; tests may replace any member.
struct DiscoveryChannels {
    std::function<QList<OnvifDevice>(double timeout)> probeMulticast;
    std::function<QList<OnvifDevice>(const QStringList& hosts, double timeout)> probeUnicast;
    std::function<std::optional<QString>()> subnetPrefix;
    std::function<QSet<QString>(const QString& prefix)> activeHosts;
    std::function<QSet<QString>()> ownAddresses;
    std::function<QList<PortScanner::PortHit>(const QStringList& candidates)> scanCandidates;
    std::function<QList<PortScanner::PortHit>(const QSet<QString>& excluding)> scanSubnet;

    // stop calls off the real channels' blocking work, each returning what it has so far.
    static DiscoveryChannels system(const DiscoveryInterfaces::Filter& filter = DiscoveryInterfaces::isUsable,
                                    double timeScale = 1.0, const StopFlag& stop = {});
    // Fills every empty member from system(filter, timeScale, stop).
    DiscoveryChannels completed(const DiscoveryInterfaces::Filter& filter, double timeScale,
                                const StopFlag& stop = {}) const;
};
