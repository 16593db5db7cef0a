// The neighbour table reader over arbitrary /proc/net/arp texts: only addresses in the
// asked prefix come back.
#include "Discovery/PortScanner.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString prefix = QStringLiteral("192.168.1");
    for (const QString& host : PortScanner::parseNeighbourTable(text, prefix)) {
        if (!host.startsWith(prefix + u'.'))
            __builtin_trap();
    }
    return 0;
}
