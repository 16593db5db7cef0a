/*
 * Runs RTP packets through a fresh depacketizer and VideoDecoder and records what the decoder
 * reports, and counts exact messages in the shared log history. decodePackets wires the decoder's
 * callbacks into one DecodeResult, configures the decoder, feeds each kept packet's NAL units in
 * order, then flushes before reading the counters.
 */
#include "DecodeHarness.h"

#include "Log/LogCenter.h"
#include "Rtp/NALDepacketizer.h"
#include "Video/VideoDecoder.h"
#include "support/LogWatch.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace cliptest {

DecodeResult decodePackets(const std::vector<RTPPacket>& packets, bool h265, const std::vector<Bytes>& sdpSets,
                           const std::function<bool(std::size_t)>& keep)
{
    DecodeResult result;
    VideoDecoder decoder(h265 ? VideoDecoder::Codec::h265 : VideoDecoder::Codec::h264);
    decoder.onFrame = [&](const VideoFrame& frame) {
        result.timestamps.push_back(frame.timestamp());
        result.sizes.emplace_back(frame.width(), frame.height());
    };
    decoder.onResolutionChange = [&](int width, int height) { result.announced.emplace_back(width, height); };
    decoder.configure(sdpSets);
    H264Depacketizer h264;
    H265Depacketizer h265Depacketizer;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        // An empty keep passes every packet; otherwise keep gets the packet's index in the full
        // list, so a test can drop index 3 alone.
        if (keep && !keep(i))
            continue;
        const auto units = h265 ? h265Depacketizer.depacketize(packets[i]) : h264.depacketize(packets[i]);
        for (const NALUnit& unit : units)
            decoder.feed(unit.data, unit.timestamp, unit.marker);
    }
    // Flushing first lets pictures the decoder still holds reach onFrame before the counts are
    // read.
    decoder.flush();
    result.decodeCount = decoder.decodeCount();
    result.errorCount = decoder.errorCount();
    return result;
}

int loggedCount(const QString& message)
{
    logwatch::settle();
    int count = 0;
    // Each exact match adds one through the bool.
    for (const LogEntry& entry : LogCenter::shared().entries())
        count += entry.message == message;
    return count;
}

bool logged(const QString& message)
{
    return loggedCount(message) > 0;
}

}  // namespace cliptest
