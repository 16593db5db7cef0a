#pragma once

#include "Discovery/DiscoveryInterfaces.h"
#include "Discovery/StopFlag.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct PortScannerOptions {
    DiscoveryInterfaces::Filter interfaceFilter = DiscoveryInterfaces::isUsable;
    double timeScale = 1.0;  // scales the connect time-outs and the wake-up pause
    QString neighbourTablePath = QStringLiteral("/proc/net/arp");
    StopFlag stop;  // ends a scan early, with the hits found so far
};

// Finds camera-like hosts on the local /24 by TCP connection attempts, reads the
// neighbour table after a wake-up pass, and maps maker ports to ONVIF and RTSP paths.
// Every operation blocks its caller (until done or the stop flag is raised); run them
// off the GUI thread.
class PortScanner {
public:
    struct PortHit {
        QString ip;
        QList<std::uint16_t> ports;  // ascending
        friend bool operator==(const PortHit&, const PortHit&) = default;
    };

    struct PortHint {
        std::uint16_t port;
        const char* servicePath;
        const char* vendor;  // UTF-8
        const char* rtspPath;
    };

    using Options = PortScannerOptions;

    static const QList<PortHint>& portHints();          // 2020, 8888, 8000: order decides hint()
    static const QList<std::uint16_t>& onvifPorts();     // 554, 2020, 8000, 8888
    static const QList<std::uint16_t>& secondaryPorts(); // 2020, 8000, 8888

    explicit PortScanner(Options options = {}, QList<std::uint16_t> ports = onvifPorts());

    QList<PortHit> scanLocalSubnet(const QSet<QString>& excluding) const;
    QList<PortHit> scanLocalSubnet(const QStringList& candidates) const;
    // Hits in plain text order of the address. batchSize < 1 scans one host at a time.
    QList<PortHit> scan(const QStringList& ips, std::optional<QList<std::uint16_t>> ports = std::nullopt,
                        std::optional<int> batchSize = std::nullopt, std::optional<double> timeout = std::nullopt) const;
    // Wakes every host of prefix.1-254, then reads the complete neighbour-table entries.
    QSet<QString> activeHosts(const QString& prefix) const;
    std::optional<QString> localSubnetPrefix() const;

    static QSet<QString> localIPv4Addresses();
    static int ipSortKey(const QString& ip);
    static std::optional<PortHint> hint(const QList<std::uint16_t>& ports);
    static std::optional<QString> onvifServiceURL(const QString& ip, const QList<std::uint16_t>& ports);
    // Prefix of an address in a private range (192.168/16, 10/8, 172.16/12), else none.
    static std::optional<QString> privatePrefix(const QString& address);
    // Complete entries (flags 0x2) of a /proc/net/arp text whose address is in prefix.
    static QSet<QString> parseNeighbourTable(const QByteArray& text, const QString& prefix);
    static void sortByHost(QStringList& ips);

private:
    QList<PortHit> scanBatch(const QStringList& ips, const QList<std::uint16_t>& ports, double timeout) const;

    Options m_options;
    QList<std::uint16_t> m_ports;
};
