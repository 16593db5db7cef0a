#pragma once

#include <cstdint>
#include <vector>

// One Annex-B NAL unit as the depacketizers hand it on: the start code 00 00 00 01,
// then the unit with its NAL header.
struct NALUnit {
    std::vector<std::uint8_t> data;
    // RTP timestamp (90 kHz): the packet's own, or the start fragment's for a
    // reassembled unit.
    std::uint32_t timestamp = 0;
    // The RTP marker bit of the packet that completed the unit, given only to the last
    // unit of that packet: the unit ends its access unit.
    bool marker = false;
};

inline constexpr std::uint8_t kAnnexBStartCode[4] = {0, 0, 0, 1};

// The unit type in a NAL header's first byte (H.264: 5 bits; H.265: 6 bits after the
// forbidden bit).
inline int nalHeaderType(std::uint8_t firstHeaderByte, bool h265)
{
    return h265 ? (firstHeaderByte >> 1) & 0x3F : firstHeaderByte & 0x1F;
}

// A unit a decoder can start from: an IDR slice (H.264), an IRAP picture: BLA, IDR, CRA (H.265).
inline bool isKeyPictureType(int type, bool h265)
{
    return h265 ? type >= 16 && type <= 21 : type == 5;
}
