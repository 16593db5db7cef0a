#include "Rtp/RTPPacket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto packet = RTPPacket::parse({data, size});
    if (packet && packet->payload.size() + 12 > size)
        std::abort();  // a payload can never be longer than the packet minus its fixed header
    return 0;
}
