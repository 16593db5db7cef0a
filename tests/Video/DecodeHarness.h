#pragma once

#include "TestClips.h"

#include <QSize>
#include <QString>

#include <functional>

namespace cliptest {

// What came out of one run of packets through depacketizer and decoder.
struct DecodeResult {
    std::vector<std::uint32_t> timestamps;  // of each decoded picture, in output order
    std::vector<QSize> sizes;
    std::vector<QSize> announced;           // onResolutionChange calls
    std::uint64_t decodeCount = 0;
    std::uint64_t errorCount = 0;
};

// Feeds `packets` (those for which `keep` holds) through the matching depacketizer into
// a fresh decoder configured with `sdpSets`, then flushes it.
DecodeResult decodePackets(const std::vector<RTPPacket>& packets, bool h265, const std::vector<Bytes>& sdpSets,
                           const std::function<bool(std::size_t)>& keep = {});

// True once the log history holds an entry with exactly this message.
bool logged(const QString& message);
int loggedCount(const QString& message);

}  // namespace cliptest
