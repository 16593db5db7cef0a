/*
 * Appends each NAL unit behind a 4-byte start code to the pending access unit and hands out closed
 * units through Completed. A change of timestamp closes the pending unit before the new NAL joins
 * it; the marker bit closes it after. Once a unit would pass kMaxAccessUnitSize, the whole picture
 * is dropped and later units with its timestamp are discarded until it closes.
 */
#include "Rtp/AccessUnitAssembler.h"

#include "Rtp/NALUnit.h"

#include <iterator>

AccessUnitAssembler::Completed AccessUnitAssembler::add(std::span<const std::uint8_t> unit,
                                                        std::uint32_t timestamp, bool marker)
{
    Completed completed;
    if (unit.empty())
        return completed;
    // This also closes an overflowed unit on a new timestamp, so the flag is reset before the new
    // picture starts.
    if ((m_pending.unitCount > 0 || m_overflowed) && m_pending.timestamp != timestamp)
        completed.previous = takePending();

    m_pending.timestamp = timestamp;
    if (!m_overflowed) {
        if (m_pending.data.size() + sizeof kAnnexBStartCode + unit.size() > kMaxAccessUnitSize) {
            m_overflowed = true;
            ++m_oversizedDrops;
            m_pending.data = {};
            m_pending.unitCount = 0;
        } else {
            m_pending.data.insert(m_pending.data.end(), std::begin(kAnnexBStartCode), std::end(kAnnexBStartCode));
            m_pending.data.insert(m_pending.data.end(), unit.begin(), unit.end());
            ++m_pending.unitCount;
        }
    }
    if (marker)
        completed.current = takePending();
    return completed;
}

std::optional<AccessUnit> AccessUnitAssembler::takePending()
{
    std::optional<AccessUnit> out;
    // An overflowed or empty unit yields nothing, but the state is reset either way.
    if (!m_overflowed && m_pending.unitCount > 0) {
        out = std::move(m_pending);
    }
    m_pending = AccessUnit{};
    m_overflowed = false;
    return out;
}
