#pragma once

#include "Rtsp/RTSPResponse.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// Cuts the byte stream of an RTSP connection into "$"-framed interleaved packets
// ("$", channel, 16-bit big-endian length, payload) and text replies (header block
// up to CR LF CR LF, then Content-Length bytes of body). Only the first pending byte
// decides which comes next; there is no resynchronisation.
//
// The buffer is bounded: bytes that never form a frame or reply, or a reply that
// announces a body beyond the bound, put the framer into a failed state instead of
// growing memory. Not thread-safe: one reader owns it.
class InterleavedFramer {
public:
    static constexpr std::size_t kDefaultLimit = 4 * 1024 * 1024;

    enum class Failure {
        bufferFull,      // more than the limit pending without a complete item
        replyTooLarge,   // Content-Length beyond the limit
    };

    struct Frame {
        std::uint8_t channel = 0;
        // Points into the framer's buffer: valid until the next append() or next().
        std::span<const std::uint8_t> payload;
    };

    using Item = std::variant<Frame, RTSPResponse>;

    explicit InterleavedFramer(std::size_t limit = kDefaultLimit);

    // Adds received bytes. Returns false once the framer has failed.
    bool append(std::span<const std::uint8_t> bytes);

    // The next complete item, or none when more bytes are needed or the framer failed.
    std::optional<Item> next();

    std::optional<Failure> failure() const { return m_failure; }
    std::size_t pendingBytes() const { return m_data.size() - m_start; }
    std::size_t limit() const { return m_limit; }

private:
    std::optional<Item> nextReply();
    void fail(Failure failure);

    std::vector<std::uint8_t> m_data;
    std::size_t m_start = 0;     // bytes before this were consumed
    std::size_t m_searched = 0;  // pending bytes already searched for the end of a header block
    std::size_t m_limit;
    std::optional<Failure> m_failure;
};
