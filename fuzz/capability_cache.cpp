// capabilities.json over arbitrary bytes: whatever the reader takes comes back the same
// after it is written and read again.
#include "Onvif/CapabilityCacheFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<CapabilityCacheFile::Contents> decoded = CapabilityCacheFile::decode(bytes);
    if (!decoded)
        return 0;
    for (const OnvifCapabilities& record : decoded->items)
        (void)record.summary();
    const std::optional<CapabilityCacheFile::Contents> again =
        CapabilityCacheFile::decode(CapabilityCacheFile::encode(decoded->version, decoded->items));
    if (!again || again->version != decoded->version || again->items != decoded->items)
        __builtin_trap();
    return 0;
}
