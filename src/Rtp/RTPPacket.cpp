/*
 * Parses one RTP packet from raw bytes into an RTPPacket that owns a copy of its payload. It
 * checks the version, walks past the CSRC list and any header extension, strips padding, and reads
 * the fixed fields big-endian.
 */
#include "Rtp/RTPPacket.h"

namespace {

std::uint16_t readU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t readU32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

std::optional<RTPPacket> RTPPacket::parse(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 12)
        return std::nullopt;
    const std::uint8_t* p = bytes.data();
    if ((p[0] >> 6) != 2)
        return std::nullopt;

    // Example: a first byte of 0x92 has version 2, the extension bit set and a CSRC count of 2,
    // giving 20 bytes; an extension length word of 3 then adds 4 + 12, for 36.
    std::size_t headerLength = 12 + 4 * std::size_t(p[0] & 0x0F);
    if (p[0] & 0x10) {
        // The four-byte extension header must be present before its length word is read.
        if (bytes.size() < headerLength + 4)
            return std::nullopt;
        headerLength += 4 + 4 * std::size_t(readU16(p + headerLength + 2));
    }
    if (bytes.size() < headerLength)
        return std::nullopt;

    std::size_t end = bytes.size();
    if (p[0] & 0x20) {
        // The last octet counts the padding, itself included.
        const std::size_t padding = p[end - 1];
        // A zero count, or one larger than the bytes after the header, rejects the packet; a count
        // equal to them leaves an empty payload.
        if (padding == 0 || padding > end - headerLength)
            return std::nullopt;
        end -= padding;
    }

    RTPPacket packet;
    packet.marker = (p[1] & 0x80) != 0;
    packet.payloadType = p[1] & 0x7F;
    packet.sequence = readU16(p + 2);
    packet.timestamp = readU32(p + 4);
    packet.ssrc = readU32(p + 8);
    packet.payload.assign(p + headerLength, p + end);
    return packet;
}
