/*
 * Reads the machine's IPv4 addresses through getifaddrs and filters them by interface name and
 * flags for discovery. all() gives one entry per IPv4 address, so an interface with two addresses
 * appears twice. isUsable is the default filter, and usableAddresses applies a filter to a fresh
 * all() call.
 */
#include "Discovery/DiscoveryInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace DiscoveryInterfaces {

bool isUsable(const Interface& interface)
{
    static const char* const kSkippedPrefixes[] = {"docker", "br-", "virbr", "veth", "tun", "wg"};
    // A nameless interface is never usable, whatever its flags.
    if (interface.name.isEmpty())
        return false;
    // Any name starting with a listed prefix is rejected before the flags are looked at, e.g.
    // "veth3a1" even when it is up and multicast.
    for (const char* prefix : kSkippedPrefixes) {
        if (interface.name.startsWith(QLatin1String(prefix)))
            return false;
    }
    const unsigned f = interface.flags;
    return (f & IFF_UP) && (f & IFF_MULTICAST) && !(f & IFF_LOOPBACK) && !(f & IFF_POINTOPOINT);
}

QList<Interface> all()
{
    QList<Interface> result;
    ifaddrs* list = nullptr;
    // On failure nothing was allocated, so returning before freeifaddrs is correct.
    if (getifaddrs(&list) != 0)
        return result;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Only IPv4 entries are kept; IPv6 and link-layer entries of the same interface are
        // skipped.
        if (!entry->ifa_name || !entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (!inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            continue;
        char mask[INET_ADDRSTRLEN] = {};
        // The netmask stays "" when it is missing or not IPv4; a failed conversion also leaves the
        // zeroed buffer empty.
        if (entry->ifa_netmask && entry->ifa_netmask->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr, mask, sizeof mask);
        result.append({QString::fromLocal8Bit(entry->ifa_name), QString::fromLatin1(text), entry->ifa_flags,
                       QString::fromLatin1(mask)});
    }
    // Every string has already been copied into QStrings, so the list can be released.
    freeifaddrs(list);
    return result;
}

QStringList usableAddresses(const Filter& filter)
{
    QStringList addresses;
    // Queries the system afresh on each call; nothing is cached.
    for (const Interface& interface : all()) {
        if (filter(interface))
            addresses << interface.address;
    }
    return addresses;
}

}  // namespace DiscoveryInterfaces
