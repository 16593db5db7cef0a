// Packets for both depacketizers and the access-unit assembler. Input: records of
// [flags][length, 2 bytes][payload]; flags bit 0 marker, bit 1 skip a sequence number,
// bit 2 new timestamp.
#include "Rtp/AccessUnitAssembler.h"
#include "Rtp/NALDepacketizer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Every unit must start with the four-byte Annex B start code and be at most the largest unit size
// plus those four bytes.
void check(const std::vector<NALUnit>& units)
{
    for (const NALUnit& unit : units) {
        if (unit.data.size() < 4 || std::memcmp(unit.data.data(), kAnnexBStartCode, 4) != 0)
            std::abort();
        if (unit.data.size() > NALDepacketizerBase::kMaxUnitSize + 4)
            std::abort();
    }
}

}  // namespace

// Feeds each record's packet to both depacketizers and all their units to one assembler, and stops
// once fewer than three bytes remain for a record header.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    H264Depacketizer h264;
    H265Depacketizer h265;
    AccessUnitAssembler assembler;
    RTPPacket packet;
    std::size_t offset = 0;
    while (size - offset >= 3) {
        const std::uint8_t flags = data[offset];
        // The length is big-endian and clamped to what is left: a record claiming 0xFFFF bytes
        // with 10 remaining takes 10.
        const std::size_t length = std::min<std::size_t>((data[offset + 1] << 8) | data[offset + 2], size - offset - 3);
        offset += 3;
        packet.payload.assign(data + offset, data + offset + length);
        offset += length;
        packet.marker = flags & 1;
        // Bit 1 steps the sequence by 2 to leave a gap; the uint16 cast wraps past 65535.
        packet.sequence = static_cast<std::uint16_t>(packet.sequence + ((flags & 2) ? 2 : 1));
        packet.timestamp += (flags & 4) ? 3600 : 0;

        for (const auto& units : {h264.depacketize(packet), h265.depacketize(packet)}) {
            check(units);
            for (const NALUnit& unit : units) {
                // The start code is cut off before the assembler sees the unit; check has ensured
                // it is there.
                const auto done = assembler.add(std::span(unit.data).subspan(4), unit.timestamp, unit.marker);
                // A finished previous unit and the current one must each hold at least one unit
                // and stay within the size limit.
                for (const auto* au : {&done.previous, &done.current})
                    if (*au && ((*au)->unitCount == 0 || (*au)->data.size() > AccessUnitAssembler::kMaxAccessUnitSize))
                        std::abort();
            }
        }
        // Fragments still being joined must stay within the same bound after every packet.
        if (h264.fuBuffer().size() > NALDepacketizerBase::kMaxUnitSize + 4 ||
            h265.fuBuffer().size() > NALDepacketizerBase::kMaxUnitSize + 4)
            std::abort();
    }
    return 0;
}
