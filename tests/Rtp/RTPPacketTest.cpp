#include "Rtp/RTPPacket.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 12-byte header: version 2, the given first-byte flags, marker + payload type 96,
// sequence 0x1234, timestamp 0xAABBCCDD, SSRC 0x01020304.
Bytes header(std::uint8_t flags = 0, bool marker = false)
{
    return {std::uint8_t(0x80 | flags), std::uint8_t((marker ? 0x80 : 0) | 96), 0x12, 0x34, 0xAA, 0xBB, 0xCC, 0xDD,
            0x01, 0x02, 0x03, 0x04};
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct ParseCase {
    const char* name;
    Bytes bytes;
    std::optional<Bytes> payload;  // none: no packet
};

class RTPParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(RTPParseTest, ExtractsPayload)
{
    const ParseCase& c = GetParam();
    const auto packet = RTPPacket::parse(c.bytes);
    ASSERT_EQ(packet.has_value(), c.payload.has_value());
    if (packet) {
        EXPECT_EQ(packet->payload, *c.payload);
    }
}

const Bytes kCsrcs = {0, 0, 0, 1, 0, 0, 0, 2};

INSTANTIATE_TEST_SUITE_P(
    Table, RTPParseTest,
    testing::Values(
        ParseCase{"HeaderOnly", header(), Bytes{}},
        ParseCase{"Payload", header() + Bytes{1, 2, 3}, Bytes{1, 2, 3}},
        ParseCase{"Short", Bytes(11, 0x80), std::nullopt},
        ParseCase{"Version1", Bytes{0x40} + Bytes(11, 0), std::nullopt},
        ParseCase{"Version3", Bytes{0xC0} + Bytes(11, 0), std::nullopt},
        // CSRC count 2 and an extension of one word: payload starts at 12 + 8 + 4 + 4 = 28.
        ParseCase{"CsrcAndExtension", header(0x12) + kCsrcs + Bytes{0xBE, 0xDE, 0, 1, 9, 9, 9, 9} + Bytes{7, 8},
                  Bytes{7, 8}},
        ParseCase{"CsrcsBeyondEnd", header(0x0F) + Bytes(20, 0), std::nullopt},
        ParseCase{"ExtensionHeaderCut", header(0x10) + Bytes{0xBE, 0xDE}, std::nullopt},
        ParseCase{"ExtensionBeyondEnd", header(0x10) + Bytes{0xBE, 0xDE, 0, 2, 1, 2, 3, 4}, std::nullopt},
        ParseCase{"PaddingRemoved", header(0x20) + Bytes{5, 6, 0, 0, 3}, Bytes{5, 6}},
        ParseCase{"PaddingWholePayload", header(0x20) + Bytes{0, 2}, Bytes{}},
        ParseCase{"PaddingBeyondPayload", header(0x20) + Bytes{1, 2, 9}, std::nullopt},
        ParseCase{"PaddingCountZero", header(0x20) + Bytes{1, 0}, std::nullopt},
        ParseCase{"PaddingWithoutPayload", header(0x20), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RTPPacket, ReadsFixedHeaderFields)
{
    const auto packet = RTPPacket::parse(header(0, true) + Bytes{0x65});
    ASSERT_TRUE(packet);
    EXPECT_TRUE(packet->marker);
    EXPECT_EQ(packet->payloadType, 96);
    EXPECT_EQ(packet->sequence, 0x1234);
    EXPECT_EQ(packet->timestamp, 0xAABBCCDDu);
    EXPECT_EQ(packet->ssrc, 0x01020304u);
}

}  // namespace
