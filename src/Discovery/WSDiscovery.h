#pragma once

#include "Discovery/DiscoveryInterfaces.h"
#include "Discovery/OnvifDevice.h"
#include "Discovery/StopFlag.h"
#include "Discovery/XAddrChoice.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct WSDiscoveryOptions {
    DiscoveryInterfaces::Filter interfaceFilter = DiscoveryInterfaces::isUsable;
    double timeScale = 1.0;  // scales the pauses between multicast rounds
    StopFlag stop;           // ends a probe early, with what has arrived so far
};

// WS-Discovery prober for ONVIF network video transmitters: a multicast probe on every
// usable interface and a unicast probe of given hosts. Both block their caller for the
// listening time (or until the stop flag is raised); run them off the GUI thread.
// Failures only shorten the result.
class WSDiscovery {
public:
    using Options = WSDiscoveryOptions;

    explicit WSDiscovery(Options options = {}) : m_options(std::move(options)) {}

    QList<OnvifDevice> probe(double timeout) const;
    QList<OnvifDevice> probeUnicast(const QStringList& hosts, double timeout) const;
    QStringList localIPv4Interfaces() const;

    static QString buildProbe();
    // The device of a ProbeMatch, its service address the first XAddr.
    static std::optional<OnvifDevice> parseProbeMatch(const QByteArray& datagram);
    // Points serviceURL and ip at the XAddr that fits where the answer came from
    // (XAddrChoice); true when that is not the first one.
    static bool chooseServiceAddress(OnvifDevice& device, const XAddrChoice::Origin& origin);

private:
    struct Outbox;
    // Receives ProbeMatches until timeout seconds after the last of outbox's datagrams has
    // gone out; sending never holds up receiving.
    QList<OnvifDevice> collect(int sock, double timeout, const QString& tag, Outbox* outbox = nullptr) const;

    Options m_options;
};
