#include "Discovery/OnvifDevice.h"

#include "Discovery/PortScanner.h"

#include <QHash>

QString OnvifDevice::portSummary() const
{
    QStringList parts;
    for (std::uint16_t port : openPorts)
        parts << QString::number(port);
    return parts.join(u',');
}

QString OnvifDevice::name() const
{
    for (const QString& scope : scopes) {
        const QString last = scope.split(u'/').constLast();
        if (!last.isEmpty() && last != QLatin1String("onvif"))
            return last;
    }
    return ip;
}

QString OnvifDevice::kindLabel() const
{
    if (openPorts.contains(8000))
        return QStringLiteral("ZEV");
    if (!serviceURL.isEmpty() || PortScanner::hint(openPorts))
        return QStringLiteral("ONVIF");
    if (openPorts.contains(554))
        return QStringLiteral("RTSP");
    return QStringLiteral("未知");
}

size_t qHash(const OnvifDevice& d, size_t seed)
{
    return qHashMulti(seed, d.id, d.serviceURL, d.ip, d.scopes, d.types, d.xAddrs, d.metadataVersion,
                      d.openPorts, d.sources);
}
