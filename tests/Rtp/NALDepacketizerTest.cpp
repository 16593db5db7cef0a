#include "Rtp/NALDepacketizer.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

using Bytes = std::vector<std::uint8_t>;

RTPPacket packet(std::uint16_t sequence, std::uint32_t timestamp, Bytes payload, bool marker = false)
{
    RTPPacket p;
    p.payloadType = 96;
    p.sequence = sequence;
    p.timestamp = timestamp;
    p.marker = marker;
    p.payload = std::move(payload);
    return p;
}

Bytes annexB(Bytes unit)
{
    unit.insert(unit.begin(), {0, 0, 0, 1});
    return unit;
}

struct Expected {
    Bytes data;  // with start code
    std::uint32_t timestamp;
    bool marker = false;
};

struct Step {
    std::uint16_t sequence;
    std::uint32_t timestamp;
    Bytes payload;
    bool marker;
    std::vector<Expected> units;
};

struct Scenario {
    const char* name;
    bool h265;
    std::vector<Step> steps;
};

void PrintTo(const Scenario& s, std::ostream* os)
{
    *os << s.name;
}

class DepacketizerScenario : public testing::TestWithParam<Scenario> {};

TEST_P(DepacketizerScenario, EmitsExactlyTheExpectedUnits)
{
    const Scenario& scenario = GetParam();
    H264Depacketizer h264;
    H265Depacketizer h265;
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
        const Step& step = scenario.steps[i];
        const RTPPacket p = packet(step.sequence, step.timestamp, step.payload, step.marker);
        const std::vector<NALUnit> units = scenario.h265 ? h265.depacketize(p) : h264.depacketize(p);
        ASSERT_EQ(units.size(), step.units.size()) << "step " << i;
        for (std::size_t u = 0; u < units.size(); ++u) {
            EXPECT_EQ(units[u].data, step.units[u].data) << "step " << i << " unit " << u;
            EXPECT_EQ(units[u].timestamp, step.units[u].timestamp) << "step " << i << " unit " << u;
            EXPECT_EQ(units[u].marker, step.units[u].marker) << "step " << i << " unit " << u;
        }
    }
}

const Scenario kScenarios[] = {
    // H.264 single packets
    {"h264 empty payload", false, {{1, 10, {}, true, {}}}},
    {"h264 one-byte single unit", false, {{1, 10, {0x41}, true, {{annexB({0x41}), 10, true}}}}},
    {"h264 FU-A start and end in one packet", false,
     {{1, 10, {0x7C, 0xC5, 0xAA, 0xBB}, true, {{annexB({0x65, 0xAA, 0xBB}), 10, true}}}}},
    {"h264 STAP-A two units and a truncated third", false,
     {{1, 7, {0x18, 0x00, 0x02, 0x67, 0x01, 0x00, 0x01, 0x68, 0x00, 0x05, 0x65}, true,
       {{annexB({0x67, 0x01}), 7}, {annexB({0x68}), 7, true}}}}},
    {"h264 STAP-A header only, stray byte, zero size", false,
     {{1, 7, {0x18}, false, {}},
      {2, 7, {0x18, 0x00, 0x01, 0x06, 0x00}, false, {{annexB({0x06}), 7}}},
      {3, 7, {0x18, 0x00, 0x00}, false, {{annexB({}), 7}}}}},
    {"h264 unsupported types yield nothing", false,
     {{1, 1, {0x19, 1, 2, 3}, false, {}},   // STAP-B
      {2, 1, {0x1D, 0x85, 1}, false, {}},   // FU-B
      {3, 1, {0x00, 1}, false, {}},
      {4, 1, {0x1F, 1}, false, {}}}},
    // H.264 fragmentation
    {"h264 FU-A start middle end keeps the start timestamp", false,
     {{10, 100, {0x7C, 0x85, 1, 2}, false, {}},
      {11, 200, {0x7C, 0x05, 3}, false, {}},
      {12, 300, {0x7C, 0x45, 4}, true, {{annexB({0x65, 1, 2, 3, 4}), 100, true}}}}},
    {"h264 second start discards the first", false,
     {{10, 100, {0x7C, 0x85, 1}, false, {}},
      {11, 110, {0x5C, 0x81, 2}, false, {}},
      {12, 110, {0x5C, 0x41, 3}, false, {{annexB({0x41, 2, 3}), 110}}}}},
    {"h264 fragments without a start are dropped", false,
     {{10, 100, {0x7C, 0xC5, 1}, false, {{annexB({0x65, 1}), 100}}},
      {11, 100, {0x7C, 0x05, 2}, false, {}},
      {12, 100, {0x7C, 0x45, 3}, false, {}}}},
    {"h264 sequence gap inside a unit drops it until the next start", false,
     {{10, 100, {0x7C, 0x85, 1}, false, {}},
      {12, 100, {0x7C, 0x05, 3}, false, {}},
      {13, 100, {0x7C, 0x45, 4}, false, {}},
      {14, 200, {0x7C, 0x85, 5}, false, {}},
      {15, 200, {0x7C, 0x45, 6}, true, {{annexB({0x65, 5, 6}), 200, true}}}}},
    {"h264 a single unit interrupts a fragmented one", false,
     {{10, 100, {0x7C, 0x85, 1}, false, {}},
      {11, 100, {0x41, 9}, false, {{annexB({0x41, 9}), 100}}},
      {12, 100, {0x7C, 0x45, 2}, false, {}}}},
    {"h264 sequence wraps around", false,
     {{65535, 100, {0x7C, 0x85, 1}, false, {}},
      {0, 100, {0x7C, 0x45, 2}, false, {{annexB({0x65, 1, 2}), 100}}}}},
    // H.265
    {"h265 one-byte payload, PACI and unassigned types", true,
     {{1, 1, {0x02}, false, {}}, {2, 1, {0x64, 0x01, 1}, false, {}}, {3, 1, {0x7E, 0x01, 1}, false, {}}}},
    {"h265 single unit", true, {{1, 5, {0x02, 0x01, 0xAB}, true, {{annexB({0x02, 0x01, 0xAB}), 5, true}}}}},
    {"h265 aggregation packet", true,
     {{1, 5, {0x60, 0x01, 0x00, 0x02, 0x40, 0x01, 0x00, 0x03, 0x42, 0x01, 0x07, 0x00}, true,
       {{annexB({0x40, 0x01}), 5}, {annexB({0x42, 0x01, 0x07}), 5, true}}}}},
    {"h265 fragmentation unit rebuilds the header", true,
     {{1, 5, {0x62, 0x01, 0x93, 0xAA}, false, {}},
      {2, 6, {0x62, 0x01, 0x13, 0xBB}, false, {}},
      {3, 7, {0x62, 0x01, 0x53, 0xCC}, true, {{annexB({0x26, 0x01, 0xAA, 0xBB, 0xCC}), 5, true}}}}},
    {"h265 fragment after a lost start is dropped", true,
     {{1, 5, {0x62, 0x01, 0x93, 0xAA}, false, {}},
      {3, 5, {0x62, 0x01, 0x53, 0xCC}, true, {}},
      {4, 9, {0x62, 0x01, 0xD3, 0xDD}, true, {{annexB({0x26, 0x01, 0xDD}), 9, true}}}}},
    {"h265 two-byte fragment payload is too short", true, {{1, 5, {0x62, 0x01}, false, {}}}},
};

INSTANTIATE_TEST_SUITE_P(NALDepacketizer, DepacketizerScenario, testing::ValuesIn(kScenarios));

TEST(NALDepacketizer, OversizedFragmentedUnitIsDroppedAndTheNextOneStillWorks)
{
    H264Depacketizer depacketizer;
    std::uint16_t sequence = 0;
    Bytes chunk(60000, 0x11);
    chunk.insert(chunk.begin(), {0x7C, 0x05});
    Bytes start = chunk;
    start[1] = 0x85;
    EXPECT_TRUE(depacketizer.depacketize(packet(sequence++, 1, start)).empty());
    const std::size_t fragments = NALDepacketizerBase::kMaxUnitSize / 60000 + 1;
    for (std::size_t i = 0; i < fragments; ++i)
        EXPECT_TRUE(depacketizer.depacketize(packet(sequence++, 1, chunk)).empty());
    EXPECT_LE(depacketizer.fuBuffer().size(), NALDepacketizerBase::kMaxUnitSize + 4);
    Bytes end = chunk;
    end[1] = 0x45;
    EXPECT_TRUE(depacketizer.depacketize(packet(sequence++, 1, end)).empty());

    const auto units = depacketizer.depacketize(packet(sequence++, 2, {0x7C, 0xC5, 0x42}));
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].data, annexB({0x65, 0x42}));
}

}  // namespace
