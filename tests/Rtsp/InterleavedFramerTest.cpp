#include "Rtsp/InterleavedFramer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <random>
#include <string>
#include <variant>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

Bytes frame(std::uint8_t channel, const Bytes& payload)
{
    Bytes out(4 + payload.size());
    out[0] = 0x24;
    out[1] = channel;
    out[2] = std::uint8_t(payload.size() >> 8);
    out[3] = std::uint8_t(payload.size() & 0xFF);
    std::copy(payload.begin(), payload.end(), out.begin() + 4);
    return out;
}

// Items in a comparable form: "F<channel>:<payload bytes>" or "R<status>|<headers>|<body>".
std::string describe(const InterleavedFramer::Item& item)
{
    std::string text;
    if (const auto* f = std::get_if<InterleavedFramer::Frame>(&item)) {
        text.append("F").append(std::to_string(f->channel)).append(":");
        text.append(f->payload.begin(), f->payload.end());
        return text;
    }
    const auto& r = std::get<RTSPResponse>(item);
    text.append("R").append(std::to_string(r.status)).append("|").append(r.headers).append("|").append(r.body);
    return text;
}

std::vector<std::string> feed(const Bytes& stream, const std::vector<std::size_t>& cuts,
                              std::size_t limit = InterleavedFramer::kDefaultLimit)
{
    InterleavedFramer framer(limit);
    std::vector<std::string> items;
    std::size_t at = 0;
    auto push = [&](std::size_t end) {
        framer.append({stream.data() + at, end - at});
        at = end;
        while (auto item = framer.next())
            items.push_back(describe(*item));
    };
    for (const std::size_t cut : cuts)
        push(cut);
    push(stream.size());
    return items;
}

const std::string kReply = "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 10\r\n\r\n";

// A reply with a body, RTP on 0, RTCP on 1, an empty frame, a reply without body, a
// channel-2 frame and a frame whose payload holds "\r\n\r\n" and "$".
Bytes mixedStream()
{
    Bytes s = text(kReply + "v=0\r\no=- x");
    for (const Bytes& part : {frame(0, text("rtp-a")), frame(1, text("rtcp")), frame(0, {}),
                              text("RTSP/1.0 404 Not Found\r\nCSeq: 3\r\n\r\n"), frame(2, text("rtp-b")),
                              frame(0, text("\r\n\r\n$x"))})
        s.insert(s.end(), part.begin(), part.end());
    return s;
}

const std::vector<std::string> kMixedItems = {
    "R200|RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 10|v=0\r\no=- x",
    "F0:rtp-a",
    "F1:rtcp",
    "F0:",
    "R404|RTSP/1.0 404 Not Found\r\nCSeq: 3|",
    "F2:rtp-b",
    "F0:\r\n\r\n$x",
};

TEST(InterleavedFramer, SameItemsWhateverTheReadSplits)
{
    const Bytes stream = mixedStream();
    EXPECT_EQ(feed(stream, {}), kMixedItems);
    for (std::size_t cut = 1; cut < stream.size(); ++cut)
        ASSERT_EQ(feed(stream, {cut}), kMixedItems) << "one split at " << cut;

    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < stream.size(); ++i)
        everyByte.push_back(i);
    EXPECT_EQ(feed(stream, everyByte), kMixedItems);

    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::size_t> cuts;
        for (std::size_t i = 1; i < stream.size(); ++i)
            if (random() % 5 == 0)
                cuts.push_back(i);
        ASSERT_EQ(feed(stream, cuts), kMixedItems) << "round " << round;
    }
}

TEST(InterleavedFramer, WaitsForWholeItems)
{
    InterleavedFramer framer;
    const Bytes header = text(kReply);
    framer.append(header);
    EXPECT_FALSE(framer.next()) << "body of 10 bytes not in yet";
    framer.append(text("0123456789"));
    ASSERT_TRUE(framer.next());

    framer.append(Bytes{0x24, 0, 0x00});
    EXPECT_FALSE(framer.next()) << "frame header cut";
    framer.append(Bytes{0x02, 'a'});
    EXPECT_FALSE(framer.next()) << "payload cut";
    framer.append(Bytes{'b'});
    const auto item = framer.next();
    ASSERT_TRUE(item);
    EXPECT_EQ(describe(*item), "F0:ab");
}

struct ReplyCase {
    const char* name;
    std::string bytes;
    std::string expected;  // describe() of the one item
};

class ReplyTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, ReadsReply)
{
    const auto items = feed(text(GetParam().bytes), {});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplyTest,
    testing::Values(
        ReplyCase{"NegativeLength", "RTSP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", "R200|RTSP/1.0 200 OK\r\nContent-Length: -5|"},
        ReplyCase{"GarbageLength", "RTSP/1.0 200 OK\r\ncontent-length: 1x\r\n\r\n", "R200|RTSP/1.0 200 OK\r\ncontent-length: 1x|"},
        ReplyCase{"NoStatusCode", "HELLO\r\n\r\n", "R0|HELLO|"},
        ReplyCase{"InvalidUTF8", "RTSP/1.0 200 \xff\r\n\r\n", "R0||"},
        ReplyCase{"InvalidUTF8Body", "RTSP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n\xc3\x28",
                  "R200|RTSP/1.0 200 OK\r\nContent-Length: 2|"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InterleavedFramer, JunkBeyondTheBoundFailsInsteadOfGrowing)
{
    InterleavedFramer framer(4096);
    const Bytes junk(1000, 'x');
    int accepted = 0;
    while (framer.append(junk) && accepted < 100) {
        EXPECT_FALSE(framer.next());
        ++accepted;
    }
    EXPECT_EQ(accepted, 4);
    EXPECT_EQ(framer.failure(), InterleavedFramer::Failure::bufferFull);
    EXPECT_EQ(framer.pendingBytes(), 0u);
    EXPECT_FALSE(framer.append(frame(0, text("late"))));
}

TEST(InterleavedFramer, OversizedBodyFailsAtOnce)
{
    InterleavedFramer framer(4096);
    framer.append(text("RTSP/1.0 200 OK\r\nContent-Length: 999999999999\r\n\r\n"));
    EXPECT_FALSE(framer.next());
    EXPECT_EQ(framer.failure(), InterleavedFramer::Failure::replyTooLarge);
}

TEST(InterleavedFramer, SteadyStreamStaysWithinBound)
{
    // Many maximum-size frames through a bound that holds only a few of them.
    InterleavedFramer framer(4 * 65540);
    const Bytes big = frame(0, Bytes(65535, 0xAB));
    std::size_t frames = 0;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(framer.append({big.data(), 40000}));
        ASSERT_TRUE(framer.append({big.data() + 40000, big.size() - 40000}));
        while (framer.next())
            ++frames;
    }
    EXPECT_EQ(frames, 100u);
}

}  // namespace
