#pragma once

#include "Rtp/NALUnit.h"
#include "Rtp/RTPPacket.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Shared state of the H.264 and H.265 depacketizers: the fragmented unit under
// reassembly and the sequence number the next packet should carry. A fragment that
// does not follow its predecessor without a gap cannot complete a sound unit, so the
// unit is dropped rather than handed to the decoder.
class NALDepacketizerBase {
public:
    // Largest unit reassembled from fragments; a longer one is dropped.
    static constexpr std::size_t kMaxUnitSize = 8 * 1024 * 1024;

    // The unit under reassembly behind its start code; empty when none is under way.
    const std::vector<std::uint8_t>& fuBuffer() const { return m_fuBuffer; }
    std::uint32_t fuTimestamp() const { return m_fuTimestamp; }

protected:
    NALDepacketizerBase() = default;

    // Notes the packet's sequence number; a gap abandons the unit under way.
    void trackSequence(const RTPPacket& packet);
    // A packet that is not a continuation fragment ends any unit still under way.
    void abandonFragment() { m_fuBuffer.clear(); }
    // One fragment (payload header, FU header, data) whose payload is long enough;
    // rebuiltHeader is the unit's NAL header, used when the fragment starts the unit.
    void takeFragment(const RTPPacket& packet, std::span<const std::uint8_t> rebuiltHeader, std::vector<NALUnit>& out);
    void startFragment(std::span<const std::uint8_t> header, std::span<const std::uint8_t> data,
                       std::uint32_t timestamp);
    // Appends a continuation; true when it belongs to a unit under way.
    bool continueFragment(std::span<const std::uint8_t> data);
    void finishFragment(bool marker, std::vector<NALUnit>& out);

    static void emitUnit(std::span<const std::uint8_t> unit, std::uint32_t timestamp, bool marker,
                         std::vector<NALUnit>& out);
    // The entries of an aggregation packet (16-bit big-endian size, then the unit),
    // read from `entries`; a truncated last entry is dropped.
    static void emitAggregated(std::span<const std::uint8_t> entries, const RTPPacket& packet,
                               std::vector<NALUnit>& out);

private:
    std::vector<std::uint8_t> m_fuBuffer;
    std::uint32_t m_fuTimestamp = 0;
    std::optional<std::uint16_t> m_expectedSequence;
    std::size_t m_lastUnitSize = 0;
};

// RTP payload format for H.264 (RFC 6184), single NAL unit and non-interleaved modes:
// single units, STAP-A and FU-A. Other packet types are dropped. One thread at a time.
class H264Depacketizer : public NALDepacketizerBase {
public:
    std::vector<NALUnit> depacketize(const RTPPacket& packet);
};

// RTP payload format for H.265 (RFC 7798) without DONL: single units, aggregation
// packets and fragmentation units. PACI and unassigned types are dropped.
class H265Depacketizer : public NALDepacketizerBase {
public:
    std::vector<NALUnit> depacketize(const RTPPacket& packet);
};
