/*
 * Derives display text from a discovered host's fields: its ports as a comma list, a human name
 * taken from its WS-Discovery scopes, and a kind label from its open ports and service URL. qHash
 * combines all nine members that the defaulted operator== compares, so equal devices hash equally.
 */
#include "Discovery/OnvifDevice.h"

#include "Discovery/PortScanner.h"

#include <QHash>
#include <QUrl>

QString OnvifDevice::portSummary() const
{
    QStringList parts;
    // Ports appear in stored order; for {554, 2020} the result is "554,2020" and for none it is
    // "".
    for (std::uint16_t port : openPorts)
        parts << QString::number(port);
    return parts.join(u',');
}

namespace {

// The percent-decoded (UTF-8) rest of the first non-empty scope that starts with prefix.
QString scopeValue(const QStringList& scopes, QLatin1String prefix)
{
    for (const QString& scope : scopes) {
        if (!scope.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // Prefix matching ignores case; e.g. ".../name/Front%20Door" gives "Front Door", and a
        // scope with nothing after the prefix is skipped.
        const QString value = QUrl::fromPercentEncoding(scope.mid(prefix.size()).toUtf8());
        if (!value.isEmpty())
            return value;
    }
    return {};
}

}  // namespace

QString OnvifDevice::name() const
{
    // Cameras list their type scopes first; the name and hardware scopes say what the user knows.
    for (QLatin1String prefix : {QLatin1String("onvif://www.onvif.org/name/"),
                                 QLatin1String("onvif://www.onvif.org/hardware/")}) {
        const QString value = scopeValue(scopes, prefix);
        if (!value.isEmpty())
            return value;
    }
    for (const QString& scope : scopes) {
        // Fallback: the last path piece of the first scope whose piece is non-empty and not
        // "onvif"; ".../type/video_encoder" gives "video_encoder", while a scope ending in '/' is
        // skipped.
        const QString last = scope.split(u'/').constLast();
        if (!last.isEmpty() && last != QLatin1String("onvif"))
            return last;
    }
    return ip;
}

QString OnvifDevice::kindLabel() const
{
    // Port 8000 is tested first, so it outranks a service URL or any other hint port.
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
    // Must list the same members as operator==; adding a field to OnvifDevice means adding it here
    // too.
    return qHashMulti(seed, d.id, d.serviceURL, d.ip, d.scopes, d.types, d.xAddrs, d.metadataVersion,
                      d.openPorts, d.sources);
}
