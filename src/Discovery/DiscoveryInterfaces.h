#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The machine's IPv4 interfaces as discovery sees them.
namespace DiscoveryInterfaces {

struct Interface {
    QString name;
    QString address;  // dotted IPv4 text
    unsigned flags = 0;  // IFF_* flags
    QString netmask;     // dotted IPv4 text; "" when the system gives none
};

// Decides by name and flags whether discovery may use an interface.
using Filter = std::function<bool(const Interface&)>;

// Up, multicast-capable, not loopback or point-to-point, and not a container, bridge,
// VM or VPN interface (docker*, br-*, virbr*, veth*, tun*, wg*).
bool isUsable(const Interface& interface);

// Every IPv4 address of every interface, in the system's order; empty on failure.
QList<Interface> all();

// The addresses of the interfaces the filter accepts, in order.
QStringList usableAddresses(const Filter& filter = isUsable);

}  // namespace DiscoveryInterfaces
