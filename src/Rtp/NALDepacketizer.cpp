/*
 * Turns RTP payloads of H.264 and H.265 video into Annex-B NAL units. Each depacketize() first
 * checks the sequence number, then dispatches on the payload's type. Single units and aggregation
 * entries are copied out behind a start code at once. Fragmentation units go through takeFragment,
 * which starts, extends or finishes the one unit the shared base keeps in m_fuBuffer. A gap, a
 * too-short payload or any packet that is not a continuation fragment clears that buffer, so a
 * reassembled unit is handed on only when its fragments arrived in order from start to end.
 */
#include "Rtp/NALDepacketizer.h"

#include <algorithm>
#include <iterator>

namespace {

// FU header flags shared by both formats: the start bit and the end bit of a fragmented unit.
constexpr std::uint8_t kFUStart = 0x80;
constexpr std::uint8_t kFUEnd = 0x40;

}  // namespace

void NALDepacketizerBase::trackSequence(const RTPPacket& packet)
{
    // Any mismatch clears the partial unit, whether it comes from a loss, a reorder or a
    // duplicate; the very first packet only seeds the expectation.
    if (m_expectedSequence && packet.sequence != *m_expectedSequence)
        m_fuBuffer.clear();
    // The cast wraps 65535 to 0, following RTP's 16-bit sequence space.
    m_expectedSequence = static_cast<std::uint16_t>(packet.sequence + 1);
}

void NALDepacketizerBase::takeFragment(const RTPPacket& packet, std::span<const std::uint8_t> rebuiltHeader,
                                       std::vector<NALUnit>& out)
{
    // The payload header is as long as the NAL header; the FU header follows it.
    const std::uint8_t fuHeader = packet.payload[rebuiltHeader.size()];
    // For H.264 the one-byte rebuilt header puts the FU header at payload[1] and the data at
    // payload[2]; for H.265 the two-byte header moves them to payload[2] and payload[3].
    const auto data = std::span(packet.payload).subspan(rebuiltHeader.size() + 1);
    // A start bit always restarts the unit and discards any unfinished one; a continuation with no
    // unit under way is ignored and cannot finish anything.
    if (fuHeader & kFUStart)
        startFragment(rebuiltHeader, data, packet.timestamp);
    else if (!continueFragment(data))
        return;
    // The emptiness test covers a start fragment that startFragment dropped for size. A single
    // packet carrying both the start and end bits yields its unit at once.
    if ((fuHeader & kFUEnd) && !m_fuBuffer.empty())
        finishFragment(packet.marker, out);
}

void NALDepacketizerBase::startFragment(std::span<const std::uint8_t> header, std::span<const std::uint8_t> data,
                                        std::uint32_t timestamp)
{
    // The buffer is cleared and timestamped before the size check, so an oversized start leaves it
    // empty and its continuations are then rejected.
    m_fuBuffer.clear();
    m_fuTimestamp = timestamp;
    if (header.size() + data.size() > kMaxUnitSize)
        return;
    // Built behind its start code, so the finished unit is handed on without a copy;
    // sized like the last unit, so it rarely grows.
    const std::size_t length = sizeof kAnnexBStartCode + header.size() + data.size();
    m_fuBuffer.reserve(std::max(m_lastUnitSize, length));
    m_fuBuffer.resize(length);
    auto out = std::copy(std::begin(kAnnexBStartCode), std::end(kAnnexBStartCode), m_fuBuffer.begin());
    out = std::copy(header.begin(), header.end(), out);
    std::copy(data.begin(), data.end(), out);
}

bool NALDepacketizerBase::continueFragment(std::span<const std::uint8_t> data)
{
    if (m_fuBuffer.empty())
        return false;
    // The check is written as a subtraction so it cannot overflow. The buffer already holds the
    // start code, which is why that is added back, leaving room for kMaxUnitSize bytes of header
    // and data.
    if (data.size() > kMaxUnitSize + sizeof kAnnexBStartCode - m_fuBuffer.size()) {
        m_fuBuffer.clear();
        return false;
    }
    m_fuBuffer.insert(m_fuBuffer.end(), data.begin(), data.end());
    return true;
}

void NALDepacketizerBase::finishFragment(bool marker, std::vector<NALUnit>& out)
{
    // The cap keeps one huge unit from making every later reservation that large.
    m_lastUnitSize = std::min(m_fuBuffer.size(), kMaxUnitSize);
    out.push_back(NALUnit{std::move(m_fuBuffer), m_fuTimestamp, marker});
    // Moved-from storage is reset, so the next start fragment reserves fresh storage sized by
    // m_lastUnitSize.
    m_fuBuffer = {};
}

void NALDepacketizerBase::emitUnit(std::span<const std::uint8_t> unit, std::uint32_t timestamp, bool marker,
                                   std::vector<NALUnit>& out)
{
    // Single units are copied behind the four start-code bytes in one allocation, with no size
    // limit applied.
    NALUnit nal;
    nal.data.reserve(sizeof kAnnexBStartCode + unit.size());
    nal.data.insert(nal.data.end(), std::begin(kAnnexBStartCode), std::end(kAnnexBStartCode));
    nal.data.insert(nal.data.end(), unit.begin(), unit.end());
    nal.timestamp = timestamp;
    nal.marker = marker;
    out.push_back(std::move(nal));
}

void NALDepacketizerBase::emitAggregated(std::span<const std::uint8_t> entries, const RTPPacket& packet,
                                         std::vector<NALUnit>& out)
{
    const std::size_t firstOut = out.size();
    std::size_t offset = 0;
    // Each entry is a two-byte big-endian size, then that many bytes. For example, entries 00 03
    // AA BB CC 00 05 DD emit AA BB CC and then stop, because the second entry claims five bytes
    // with only one left. Comparing remaining lengths avoids overflow.
    while (entries.size() - offset >= 2) {
        const std::size_t size = (std::size_t(entries[offset]) << 8) | entries[offset + 1];
        offset += 2;
        if (entries.size() - offset < size)
            break;
        emitUnit(entries.subspan(offset, size), packet.timestamp, false, out);
        offset += size;
    }
    // Only the last emitted unit gets the packet's marker; when no entry was complete, nothing is
    // marked.
    if (out.size() > firstOut)
        out.back().marker = packet.marker;
}

std::vector<NALUnit> H264Depacketizer::depacketize(const RTPPacket& packet)
{
    // Runs before any type check, so packet types that are dropped still keep the sequence
    // tracking current.
    trackSequence(packet);
    std::vector<NALUnit> out;
    const std::span<const std::uint8_t> payload(packet.payload);
    if (payload.empty()) {
        abandonFragment();
        return out;
    }
    // The H.264 NAL type is the low five bits; 28 is FU-A and 24 is STAP-A.
    const std::uint8_t type = payload[0] & 0x1F;
    if (type == 28) {  // FU-A
        if (payload.size() < 2) {
            abandonFragment();
            return out;
        }
        // F and NRI from the FU indicator, the type from the FU header.
        const std::uint8_t header = static_cast<std::uint8_t>((payload[0] & 0xE0) | (payload[1] & 0x1F));
        // Example: indicator 0x7C and FU header 0x85 give 0x7C & 0xE0 = 0x60 and 0x85 & 0x1F =
        // 0x05, so the rebuilt header is 0x65, type 5.
        takeFragment(packet, std::span(&header, 1), out);
        return out;
    }

    // Every non-fragment packet ends a unit under way, even one that is then dropped as an
    // unhandled type.
    abandonFragment();
    if (type >= 1 && type <= 23)
        emitUnit(payload, packet.timestamp, packet.marker, out);
    else if (type == 24)  // STAP-A
        emitAggregated(payload.subspan(1), packet, out);
    return out;
}

std::vector<NALUnit> H265Depacketizer::depacketize(const RTPPacket& packet)
{
    trackSequence(packet);
    std::vector<NALUnit> out;
    const std::span<const std::uint8_t> payload(packet.payload);
    // The H.265 payload header is two bytes, so a shorter payload carries nothing usable.
    if (payload.size() < 2) {
        abandonFragment();
        return out;
    }
    // The type sits in bits 1 to 6 of the first byte; 48 is an aggregation packet and 49 a
    // fragmentation unit.
    const std::uint8_t type = (payload[0] >> 1) & 0x3F;
    if (type == 49) {  // fragmentation unit
        if (payload.size() < 3) {
            abandonFragment();
            return out;
        }
        // Keep F and the high LayerId bit, put the unit's own type in between.
        const std::uint8_t header[2] = {static_cast<std::uint8_t>((payload[0] & 0x81) | ((payload[2] & 0x3F) << 1)),
                                        payload[1]};
        // Example: payload header 0x62 0x01 (type 49) with FU header 0x93 (start bit, type 19)
        // rebuilds 0x26 0x01, whose type reads back as (0x26 >> 1) & 0x3F = 19.
        takeFragment(packet, header, out);
        return out;
    }

    abandonFragment();
    // Types 0 to 47 are passed on as single units; 50 and above are dropped.
    if (type <= 47)
        emitUnit(payload, packet.timestamp, packet.marker, out);
    else if (type == 48)  // aggregation packet
        emitAggregated(payload.subspan(2), packet, out);
    return out;
}
