#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// One coded picture: its NAL units in Annex-B form (4-byte start codes), all with
// the same RTP timestamp.
struct AccessUnit {
    std::vector<std::uint8_t> data;
    std::uint32_t timestamp = 0;
    std::size_t unitCount = 0;
};

// Gathers NAL units into access units, so that a picture sent as several slices is
// decoded as one. A unit with a new RTP timestamp closes the access unit under way; a
// unit that carries the RTP marker bit closes its own at once, so a complete picture
// never waits for the next one.
class AccessUnitAssembler {
public:
    // Larger access units are dropped whole (with a count) rather than grown further.
    static constexpr std::size_t kMaxAccessUnitSize = 32 * 1024 * 1024;

    struct Completed {
        std::optional<AccessUnit> previous;  // closed by the new timestamp
        std::optional<AccessUnit> current;   // closed by the marker bit
    };

    // `unit` is one NAL unit without start code; empty units are ignored.
    Completed add(std::span<const std::uint8_t> unit, std::uint32_t timestamp, bool marker);
    // Hands out the access unit under way, if any (end of stream).
    std::optional<AccessUnit> takePending();

    std::uint64_t oversizedDrops() const { return m_oversizedDrops; }

private:
    AccessUnit m_pending;
    bool m_overflowed = false;
    std::uint64_t m_oversizedDrops = 0;
};
