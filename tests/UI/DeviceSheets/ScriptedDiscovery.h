#pragma once

#include "Devices/DeviceStore.h"
#include "support/UiFixtures.h"

#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <memory>

namespace uitest {

// A LAN with canned answers for the store's discovery channels: nothing leaves the
// process. Every channel waits for `gate` first, so a test can look at a running scan; a
// gate never opened lets the channels go after a minute, so that the store's end, which
// waits for them, fails a test instead of hanging it.
struct ScriptedLan {
    QList<OnvifDevice> multicast;
    QList<OnvifDevice> unicast;
    QList<PortScanner::PortHit> hits;
    std::shared_future<void> gate;

    DiscoveryChannels channels() const
    {
        DiscoveryChannels c;
        const std::shared_future<void> wait = gate;
        auto pass = [wait] {
            if (wait.valid())
                wait.wait_for(std::chrono::minutes(1));
        };
        const QList<OnvifDevice> ws = multicast, uni = unicast;
        const QList<PortScanner::PortHit> open = hits;
        c.probeMulticast = [pass, ws](double) { return pass(), ws; };
        c.probeUnicast = [uni](const QStringList&, double) { return uni; };
        c.subnetPrefix = [] { return std::optional<QString>(QStringLiteral("10.77.0")); };
        c.activeHosts = [](const QString&) {
            return QSet<QString>{QStringLiteral("10.77.0.10"), QStringLiteral("10.77.0.11"), QStringLiteral("10.77.0.12")};
        };
        c.ownAddresses = [] { return QSet<QString>{QStringLiteral("10.77.0.1")}; };
        c.scanCandidates = [open](const QStringList&) { return open; };
        c.scanSubnet = [pass, open](const QSet<QString>&) { return pass(), open; };
        return c;
    }
};

inline OnvifDevice wsHost(const QString& ip, const QString& service, const QString& name = {})
{
    OnvifDevice host;
    host.ip = ip;
    host.serviceURL = service;
    host.xAddrs = {service};
    if (!name.isEmpty())
        host.scopes = {QStringLiteral("onvif://www.onvif.org/name/") + name};
    return host;
}

inline DeviceStore* makeScriptedStore(const QTemporaryDir& dir, const ScriptedLan& lan)
{
    DeviceStore::Dependencies deps;
    deps.fileURL = dir.filePath(QStringLiteral("devices.json"));
    deps.credentials = std::make_shared<MemoryCredentialStore>();
    deps.channels = lan.channels();
    deps.interfaceFilter = [](const auto&...) { return false; };
    return new DeviceStore(std::move(deps));
}

}  // namespace uitest
