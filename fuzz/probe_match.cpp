// WS-Discovery answers over arbitrary datagrams, then the choice of the service address
// among the XAddrs one lists: the chosen address is one of those listed.
#include "Discovery/WSDiscovery.h"
#include "Discovery/XAddrChoice.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::optional<OnvifDevice> device = WSDiscovery::parseProbeMatch(datagram);
    if (!device)
        return 0;
    (void)device->name(), (void)device->kindLabel();
    const QStringList listed = device->xAddrs;
    const qsizetype index = XAddrChoice::choose(listed, {QStringLiteral("192.168.1.64"), {}});
    if (index < -1 || index >= listed.size() || (index < 0) != listed.isEmpty())
        __builtin_trap();
    const XAddrChoice::Origin origin{device->ip, {XAddrChoice::subnet(QStringLiteral("192.168.1.2"),
                                                                      QStringLiteral("255.255.255.0"))}};
    if (WSDiscovery::chooseServiceAddress(*device, origin) && !listed.contains(device->serviceURL))
        __builtin_trap();
    return 0;
}
