#pragma once

#include "Discovery/DiscoveryInterfaces.h"
#include "Discovery/OnvifDevice.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct WSDiscoveryOptions {
    DiscoveryInterfaces::Filter interfaceFilter = DiscoveryInterfaces::isUsable;
    double timeScale = 1.0;  // scales the pauses between multicast rounds
};

// WS-Discovery prober for ONVIF network video transmitters: a multicast probe on every
// usable interface and a unicast probe of given hosts. Both block their caller for the
// listening time; run them off the GUI thread. Failures only shorten the result.
class WSDiscovery {
public:
    using Options = WSDiscoveryOptions;

    explicit WSDiscovery(Options options = {}) : m_options(std::move(options)) {}

    QList<OnvifDevice> probe(double timeout) const;
    QList<OnvifDevice> probeUnicast(const QStringList& hosts, double timeout) const;
    QStringList localIPv4Interfaces() const;

    static QString buildProbe();
    static std::optional<OnvifDevice> parseProbeMatch(const QByteArray& datagram);

private:
    static QList<OnvifDevice> collect(int sock, double timeout, const QString& tag);

    Options m_options;
};
