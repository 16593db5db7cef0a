#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>

// One host found on the LAN: a WS-Discovery answer, a port-scan hit, or both merged.
struct OnvifDevice {
    QUuid id = QUuid::createUuid();
    QString serviceURL;  // first XAddr; "" when none
    QString ip;          // dotted IPv4 text
    QStringList scopes;
    QStringList types;
    QStringList xAddrs;
    QString metadataVersion;
    QList<std::uint16_t> openPorts;  // from the port scan
    QStringList sources;             // discovery channels that reported the host

    friend bool operator==(const OnvifDevice&, const OnvifDevice&) = default;

    QString portSummary() const;  // "554,2020"
    QString name() const;         // name scope, else hardware scope, else last piece of a telling scope, else ip
    QString kindLabel() const;    // "ZEV", "ONVIF", "RTSP" or "未知"
};

size_t qHash(const OnvifDevice& device, size_t seed = 0);
