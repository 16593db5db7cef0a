#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// One RTP packet (RFC 3550) as received in an interleaved frame. Owns its payload,
// so it can be retained or handed to another thread.
struct RTPPacket {
    std::int64_t payloadType = 0;
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t ssrc = 0;
    bool marker = false;
    // Every byte after the fixed header, CSRC list and extension, less any padding.
    std::vector<std::uint8_t> payload;

    // No value for fewer than 12 bytes, a version other than 2, a header (CSRCs,
    // extension) longer than the packet, or a padding count larger than the payload.
    static std::optional<RTPPacket> parse(std::span<const std::uint8_t> bytes);
};
