/*
 * Splits a received RTSP byte stream into interleaved binary frames and text replies, held in one
 * buffer with an offset marking the consumed prefix. append() adds bytes and enforces the size
 * limit. next() looks at the first pending byte and either cuts a '$' frame or hands over to
 * nextReply(), which finds the header end, reads Content-Length and waits for the whole body. Any
 * failure clears the buffer, after which append() returns false and next() returns nothing.
 */
#include "Rtsp/InterleavedFramer.h"

#include "Rtsp/TextUtil.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::uint8_t kFrameMarker = 0x24;  // "$"
constexpr std::size_t kFrameHeader = 4;
constexpr std::string_view kHeaderEnd = "\r\n\r\n";

std::string decodedText(const std::uint8_t* bytes, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(bytes), size);
    // Text that is not valid UTF-8 becomes empty rather than being passed on.
    if (!TextUtil::isValidUTF8(text))
        text.clear();
    return text;
}

}  // namespace

InterleavedFramer::InterleavedFramer(std::size_t limit)
    : m_limit(limit)
{
}

bool InterleavedFramer::append(std::span<const std::uint8_t> bytes)
{
    if (m_failure)
        return false;
    // Consumed bytes are dropped lazily, once they outweigh what is still pending,
    // so a long run of small frames moves memory rarely.
    if (m_start > 0 && m_start >= pendingBytes()) {
        m_data.erase(m_data.begin(), m_data.begin() + std::ptrdiff_t(m_start));
        m_start = 0;
    }
    // pendingBytes() never exceeds the limit, so the subtraction cannot wrap. For example, with a
    // 4 MiB limit and 10 bytes short of it pending, an 11-byte chunk fails.
    if (bytes.size() > m_limit - pendingBytes()) {
        fail(Failure::bufferFull);
        return false;
    }
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    return true;
}

std::optional<InterleavedFramer::Item> InterleavedFramer::next()
{
    if (m_failure || pendingBytes() == 0)
        return std::nullopt;
    const std::uint8_t* p = m_data.data() + m_start;
    if (p[0] != kFrameMarker)
        return nextReply();

    // Example: 24 00 01 F4 opens a frame on channel 0 with 500 payload bytes, returned only once
    // all 504 bytes are here.
    if (pendingBytes() < kFrameHeader)
        return std::nullopt;
    const std::size_t length = (std::size_t(p[2]) << 8) | p[3];
    if (pendingBytes() < kFrameHeader + length)
        return std::nullopt;
    Frame frame{p[1], {p + kFrameHeader, length}};
    m_start += kFrameHeader + length;
    return frame;
}

std::optional<InterleavedFramer::Item> InterleavedFramer::nextReply()
{
    const std::string_view pending(reinterpret_cast<const char*>(m_data.data() + m_start), pendingBytes());
    // Resume the search where the last one gave up, so junk is scanned once.
    const std::size_t from = m_searched > 3 ? m_searched - 3 : 0;
    const std::size_t headerEnd = pending.find(kHeaderEnd, from);
    if (headerEnd == std::string_view::npos) {
        m_searched = pending.size();
        return std::nullopt;  // the limit in append() bounds the wait
    }
    const std::uint64_t bodyLength = RTSPResponse::contentLengthOf(pending.substr(0, headerEnd));
    const std::size_t headerBytes = headerEnd + kHeaderEnd.size();
    // min() keeps the subtraction from wrapping when the header block alone exceeds the limit.
    if (bodyLength > m_limit - std::min(m_limit, headerBytes)) {
        fail(Failure::replyTooLarge);
        return std::nullopt;
    }
    if (pending.size() - headerBytes < bodyLength)
        return std::nullopt;

    const std::uint8_t* p = m_data.data() + m_start;
    RTSPResponse reply = RTSPResponse::make(decodedText(p, headerEnd), decodedText(p + headerBytes, bodyLength));
    m_start += headerBytes + bodyLength;
    // The search offset resets because the next reply starts its own search.
    m_searched = 0;
    return reply;
}

void InterleavedFramer::fail(Failure failure)
{
    m_failure = failure;
    m_data.clear();
    // shrink_to_fit also releases the memory a failed stream had reserved.
    m_data.shrink_to_fit();
    m_start = 0;
    m_searched = 0;
}
