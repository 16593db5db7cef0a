/*
 * Generates a short clip for each codec, packetizes its access units with a 500-byte limit, runs
 * the packets through the matching depacketizer, and checks that the NAL units come back in order,
 * each with a four-byte start code, its access unit's timestamp and a marker only on the unit's
 * last NAL.
 */
#include "TestClips.h"

#include "Rtp/NALDepacketizer.h"

#include <gtest/gtest.h>

using namespace cliptest;

namespace {

// Packetized with single units, aggregation and fragmentation, the stream comes back
// unit for unit with its timestamps and one marker per access unit.
TEST(NALDepacketizer, RoundTripsRealStreams)
{
    for (const bool h265 : {false, true}) {
        const std::vector<Bytes> accessUnits = readAccessUnits(makeClip({h265, 320, 240, 10, 2, 5}));
        ASSERT_EQ(accessUnits.size(), 10u);
        const Packetized packetized = packetize(accessUnits, h265, 500);
        ASSERT_GT(packetized.packets.size(), 20u);  // fragments were needed

        H264Depacketizer h264Depacketizer;
        H265Depacketizer h265Depacketizer;
        std::vector<NALUnit> units;
        for (const RTPPacket& packet : packetized.packets) {
            auto out = h265 ? h265Depacketizer.depacketize(packet) : h264Depacketizer.depacketize(packet);
            units.insert(units.end(), out.begin(), out.end());
        }

        std::size_t next = 0;
        for (std::size_t au = 0; au < accessUnits.size(); ++au) {
            const std::vector<Bytes> expected = splitAnnexB(accessUnits[au]);
            // next walks the flat depacketized list while au and i walk the expected units, so a
            // missing or extra unit shifts every later comparison, and the final check catches
            // leftovers.
            for (std::size_t i = 0; i < expected.size(); ++i, ++next) {
                ASSERT_LT(next, units.size());
                Bytes withCode{0, 0, 0, 1};
                withCode.insert(withCode.end(), expected[i].begin(), expected[i].end());
                EXPECT_EQ(units[next].data, withCode) << "h265 " << h265 << " unit " << next;
                EXPECT_EQ(units[next].timestamp, timestampOf(au));
                EXPECT_EQ(units[next].marker, i + 1 == expected.size());
            }
        }
        EXPECT_EQ(next, units.size());
    }
}

}  // namespace
