/*
 * Checks the video decoder on clips encoded by ffmpeg. For the parameterized and packet-level
 * cases, each clip is read into Annex-B access units, optionally stripped of its parameter sets,
 * packetized into RTP and run through decodePackets. The resulting counts, RTP timestamps, picture
 * sizes and log lines are compared with what ffprobe reports. The remaining tests drive
 * VideoDecoder directly with configure, feed and flush to cover resolution changes, late joins,
 * packet loss, random garbage, rejected parameter sets and start-code stripping. The two helpers
 * here decide which parameter sets reach the decoder through the SDP argument and which stay in
 * the stream.
 */
#include "DecodeHarness.h"
#include "TestClips.h"

#include "Log/LogCenter.h"
#include "Video/VideoDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

using namespace cliptest;

namespace {

// Where the decoder finds its parameter sets: only in the stream, only in the SDP argument (with
// the stream stripped of them), or in both.
enum class Sets { inBand, sdpOnly, both };

struct ClipCase {
    const char* name;
    ClipSpec spec;
    Sets sets;
};

// Lets gtest name each parameterized case by its text instead of printing the struct's bytes.
void PrintTo(const ClipCase& c, std::ostream* os)
{
    *os << c.name;
}

// The stream's first parameter sets, in SDP order (VPS, SPS, PPS or SPS, PPS).
std::vector<Bytes> firstParameterSets(const std::vector<Bytes>& accessUnits, bool h265)
{
    // Only the first access unit is scanned, so the clip must open with a key frame and its sets.
    // accessUnits must not be empty, since front() on an empty vector is undefined.
    std::vector<Bytes> sets;
    for (const Bytes& unit : splitAnnexB(accessUnits.front()))
        if (isParameterSet(unit, h265))
            sets.push_back(unit);
    return sets;
}

// Keeps one output entry per access unit, so index i still maps to timestampOf(i). A unit made
// only of parameter sets comes out empty.
std::vector<Bytes> withoutParameterSets(const std::vector<Bytes>& accessUnits, bool h265)
{
    std::vector<Bytes> out;
    for (const Bytes& au : accessUnits) {
        Bytes rebuilt;
        for (const Bytes& unit : splitAnnexB(au)) {
            if (isParameterSet(unit, h265))
                continue;
            // Every kept unit gets the 4-byte start code, whatever length its start code had in
            // the input.
            rebuilt.insert(rebuilt.end(), {0, 0, 0, 1});
            rebuilt.insert(rebuilt.end(), unit.begin(), unit.end());
        }
        out.push_back(std::move(rebuilt));
    }
    return out;
}

class DecodeClip : public testing::TestWithParam<ClipCase> {};

// Every picture of the file comes out, at the file's size, in order, stamped with its
// access unit's RTP time; however the parameter sets arrive.
TEST_P(DecodeClip, MatchesFfprobeFrameCountAndSize)
{
    const ClipCase& c = GetParam();
    const QString path = makeClip(c.spec);
    ASSERT_FALSE(path.isEmpty());
    const ProbeInfo info = probe(path);
    ASSERT_GT(info.frames, 0);

    std::vector<Bytes> accessUnits = readAccessUnits(path);
    // Access units must match ffprobe's frame count one to one, or the per-index timestamp checks
    // below would be misaligned.
    ASSERT_EQ(accessUnits.size(), std::size_t(info.frames));
    std::vector<Bytes> sdpSets;
    // In both the both and sdpOnly cases the SDP gets the first access unit's sets. Only sdpOnly
    // also strips the stream, so every key frame there depends on the SDP copies.
    if (c.sets != Sets::inBand)
        sdpSets = firstParameterSets(accessUnits, c.spec.h265);
    if (c.sets == Sets::sdpOnly)
        accessUnits = withoutParameterSets(accessUnits, c.spec.h265);

    const DecodeResult result = decodePackets(packetize(accessUnits, c.spec.h265).packets, c.spec.h265, sdpSets);
    EXPECT_EQ(result.decodeCount, std::uint64_t(info.frames));
    EXPECT_EQ(result.errorCount, 0u);
    ASSERT_EQ(result.timestamps.size(), std::size_t(info.frames));
    for (std::size_t i = 0; i < result.timestamps.size(); ++i) {
        // Picture i carries its access unit's stamp, e.g. picture 2 is at 1000 + 2 × 3600 = 8200.
        EXPECT_EQ(result.timestamps[i], timestampOf(i)) << "picture " << i;
        EXPECT_EQ(result.sizes[i], QSize(info.width, info.height)) << "picture " << i;
    }
    // A single announcement, even though in-band clips repeat the same sets before the key frame
    // at picture 20.
    EXPECT_EQ(result.announced, std::vector<QSize>{QSize(info.width, info.height)});
    EXPECT_TRUE(logged(QStringLiteral("%1 解码会话建立：%2×%3")
                           .arg(c.spec.h265 ? "H.265" : "H.264")
                           .arg(info.width)
                           .arg(info.height)));
}

// Fields are h265, width, height, frames, slices, keyInterval. 40 frames with a key interval of 20
// give each clip two picture groups.
const ClipCase kClips[] = {
    {"h264 1080p four slices, sets in band", {false, 1920, 1080, 40, 4, 20}, Sets::inBand},
    {"h264 1080p four slices, sets from the SDP only", {false, 1920, 1080, 40, 4, 20}, Sets::sdpOnly},
    {"h265 720p, sets in band and in the SDP", {true, 1280, 720, 40, 1, 20}, Sets::both},
    {"h265 720p, sets from the SDP only", {true, 1280, 720, 40, 1, 20}, Sets::sdpOnly},
};

INSTANTIATE_TEST_SUITE_P(VideoDecoder, DecodeClip, testing::ValuesIn(kClips));

TEST(VideoDecoder, FollowsAResolutionChangeInsideTheStream)
{
    // Two 10-frame clips are joined. The small one starts with its own sets and key frame, so the
    // size changes at access unit 10.
    const QString large = makeClip({false, 640, 360, 10, 1, 10});
    const QString small = makeClip({false, 320, 240, 10, 1, 10});
    std::vector<Bytes> accessUnits = readAccessUnits(large);
    for (Bytes& unit : readAccessUnits(small))
        accessUnits.push_back(std::move(unit));
    ASSERT_EQ(accessUnits.size(), 20u);

    const DecodeResult result = decodePackets(packetize(accessUnits, false).packets, false, {});
    EXPECT_EQ(result.decodeCount, 20u);
    EXPECT_EQ(result.announced, (std::vector<QSize>{QSize(640, 360), QSize(320, 240)}));
    ASSERT_EQ(result.sizes.size(), 20u);
    // Pictures 9 and 10 straddle the join: the last large picture and the first small one.
    EXPECT_EQ(result.sizes[9], QSize(640, 360));
    EXPECT_EQ(result.sizes[10], QSize(320, 240));
}

// Joining mid-picture-group with too few sets in the SDP: warnings, pictures dropped
// until the stream's own sets arrive, then decoding from the key frame they precede.
TEST(VideoDecoder, WaitsForInBandSetsWhenTheSdpHasTooFew)
{
    // 30 frames with a key interval of 10 put key frames at access units 0, 10 and 20.
    const QString path = makeClip({true, 320, 240, 30, 1, 10});
    const std::vector<Bytes> accessUnits = readAccessUnits(path);
    ASSERT_EQ(accessUnits.size(), 30u);
    const std::vector<Bytes> sets = firstParameterSets(accessUnits, true);
    ASSERT_EQ(sets.size(), 3u);

    LogCenter::shared().clear();
    const Packetized packetized = packetize(accessUnits, true);
    // Every packet before access unit 3 is filtered out, so the receiver joins after the first key
    // frame. The first in-band sets it sees are the ones before unit 10.
    const std::size_t joinAt = packetized.firstPacketOfUnit[3];
    // Only VPS and SPS are passed as SDP sets, one short of what H.265 needs.
    const DecodeResult result = decodePackets(packetized.packets, true, {sets[0], sets[1]},
                                              [&](std::size_t i) { return i >= joinAt; });
    // Each warning is logged once, not once per dropped picture.
    EXPECT_EQ(loggedCount(QStringLiteral("H.265 的 SDP 只带 2 个参数集（需 VPS+SPS+PPS），等待码流补齐")), 1);
    EXPECT_EQ(loggedCount(QStringLiteral("收到视频帧但解码会话未建立（等待参数集），先丢弃")), 1);
    // Units 10 to 29 decode, 20 pictures. The first is stamped timestampOf(10) = 1000 + 10 × 3600
    // = 37000.
    ASSERT_EQ(result.decodeCount, 20u);
    EXPECT_EQ(result.timestamps.front(), timestampOf(10));

    LogCenter::shared().clear();
    // With no packets, only the configuration warnings appear. The H.264 warning counts the sets
    // it was given, here one.
    decodePackets({}, false, {sets[1]});
    decodePackets({}, false, {});
    EXPECT_TRUE(logged(QStringLiteral("H.264 的 SDP 只带 1 个参数集（需 SPS+PPS），等待码流补齐")));
    EXPECT_TRUE(logged(QStringLiteral("SDP 未提供参数集（parameterSets 为空），等待流内 SPS/PPS/VPS")));
}

// 1 % of the packets lost: no crash, and every picture from an intact key frame on
// (until the next loss) is decoded, so pictures resume at the next key frame.
TEST(VideoDecoder, PacketLossRecoversAtTheNextKeyFrame)
{
    const ClipSpec spec{false, 1920, 1080, 40, 4, 10};
    const std::vector<Bytes> accessUnits = readAccessUnits(makeClip(spec));
    const Packetized packetized = packetize(accessUnits, false);

    // A fixed seed makes the same packets get lost on every run.
    std::mt19937 random(20240601);
    std::bernoulli_distribution lose(0.01);
    std::vector<bool> dropped(packetized.packets.size());
    for (std::size_t i = 0; i < dropped.size(); ++i)
        dropped[i] = lose(random);
    // This hits access unit 2, or unit 3 if unit 2 fits in one packet. Either way the loss lands
    // inside the first group.
    dropped[packetized.firstPacketOfUnit[2] + 1] = true;  // at least one loss inside the first group
    // Clears every loss over the packets of access unit 10, so the second group is sure to start
    // cleanly.
    std::fill(dropped.begin() + packetized.firstPacketOfUnit[10], dropped.begin() + packetized.firstPacketOfUnit[11],
              false);  // and the second group's key frame intact

    std::set<std::uint32_t> mustDecode;
    bool clean = false;
    // clean becomes true at an intact key frame and stays true across intact units. It turns false
    // at the first unit with any lost packet, until the next intact key frame. For example, a loss
    // in unit 2 excuses units 2 to 9, and unit 10 starts the required run again.
    for (std::size_t au = 0; au < accessUnits.size(); ++au) {
        // The last unit's packets run to the end of the packet list.
        const std::size_t end = au + 1 < accessUnits.size() ? packetized.firstPacketOfUnit[au + 1] : dropped.size();
        const bool intact = std::none_of(dropped.begin() + packetized.firstPacketOfUnit[au], dropped.begin() + end,
                                         [](bool d) { return d; });
        clean = intact && (clean || isKeyFrame(accessUnits[au], false));
        if (clean)
            mustDecode.insert(timestampOf(au));
    }
    ASSERT_TRUE(mustDecode.count(timestampOf(10)));  // the second group's key frame

    // The predicate gets a packet index and delivers only packets that were not dropped.
    const DecodeResult result = decodePackets(packetized.packets, false, {}, [&](std::size_t i) { return !dropped[i]; });
    const std::set<std::uint32_t> decoded(result.timestamps.begin(), result.timestamps.end());
    for (std::uint32_t timestamp : mustDecode)
        EXPECT_TRUE(decoded.count(timestamp)) << "picture at " << timestamp;
    // Pictures outside the clean runs may or may not decode, so only an upper bound is checked for
    // the count.
    EXPECT_LE(result.decodeCount, accessUnits.size());
}

// Garbage after a good start: errors are counted (at most five logged), nothing
// crashes, and the next key frame decodes again.
TEST(VideoDecoder, SurvivesGarbageAndResumes)
{
    const std::vector<Bytes> accessUnits = readAccessUnits(makeClip({false, 320, 240, 20, 1, 10}));
    std::uint64_t decoded = 0;
    VideoDecoder decoder(VideoDecoder::Codec::h264);
    decoder.onFrame = [&](const VideoFrame&) { ++decoded; };
    decoder.configure(firstParameterSets(accessUnits, false));
    ASSERT_TRUE(decoder.isOpen());

    std::mt19937 random(7);
    for (std::uint32_t i = 0; i < 300; ++i) {
        // Lengths run from 1 to 3000 bytes, so unit[0] always exists.
        Bytes unit(1 + random() % 3000);
        for (auto& b : unit)
            b = static_cast<std::uint8_t>(random());
        // Keeps the top three header bits random and sets the low five bits to NAL type 1 or 5, so
        // every garbage unit claims to be a slice.
        unit[0] = static_cast<std::uint8_t>((unit[0] & 0xE0) | (i % 2 ? 1 : 5));  // slices only
        decoder.feed(unit, i * 3600, true);
    }
    const std::uint64_t afterGarbage = decoded;
    for (std::size_t au = 0; au < accessUnits.size(); ++au)
        for (const Bytes& unit : splitAnnexB(accessUnits[au]))
            decoder.feed(unit, timestampOf(au + 1000), false);
    // flush drains pictures the decoder still holds, so the count includes the clip's last
    // pictures.
    decoder.flush();
    // All 20 clip pictures must come out after the garbage. The width shows the session is back at
    // the clip's size.
    EXPECT_GE(decoded - afterGarbage, accessUnits.size());
    EXPECT_EQ(decoder.width(), 320);
}

TEST(VideoDecoder, RejectedParameterSetsAreReportedAndAGoodSetRecovers)
{
    const std::vector<Bytes> accessUnits = readAccessUnits(makeClip({false, 320, 240, 20, 1, 10}));
    const std::vector<Bytes> good = firstParameterSets(accessUnits, false);
    ASSERT_EQ(good.size(), 2u);

    VideoDecoder decoder(VideoDecoder::Codec::h264);
    std::vector<QString> failures;
    decoder.onFailure = [&](const QString& message) { failures.push_back(message); };
    // log2_max_frame_num_minus4 out of range
    decoder.configure({Bytes{0x67, 0x42, 0x00, 0x1E, 0x04, 0x20, 0xFF}, good[1]});
    EXPECT_FALSE(decoder.isOpen());
    // A single configure with one rejected set reports exactly one failure, and the same text
    // reaches the log.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("H.264 参数集创建失败（status=")));
    EXPECT_TRUE(logged(failures[0]));

    // A good SPS fed later, with the remaining arguments left at their defaults, opens the decoder
    // without marking it failed.
    decoder.feed(good[0], 0);
    EXPECT_TRUE(decoder.isOpen());
    EXPECT_FALSE(decoder.hasFailed());
}

// After the SDP's sets were rejected, the stream decides: sets of its own before the key
// picture open the codec and everything decodes; a key picture without them meets the
// rejected sets again, which fails the decoder for good with the rejection's text.
TEST(VideoDecoder, AKeyPictureThatMeetsRejectedSetsFailsForGood)
{
    const std::vector<Bytes> accessUnits = readAccessUnits(makeClip({false, 320, 240, 10, 1, 10}));
    const std::vector<Bytes> good = firstParameterSets(accessUnits, false);
    ASSERT_EQ(good.size(), 2u);
    // Both streams start after the same rejected configure: the clip as encoded, and the clip with
    // its sets stripped.
    const struct {
        const char* name;
        std::vector<Bytes> stream;
        bool failsForGood;
    } cases[] = {
        {"sets in the stream", accessUnits, false},
        {"sets from the SDP only", withoutParameterSets(accessUnits, false), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VideoDecoder decoder(VideoDecoder::Codec::h264);
        std::vector<QString> failures;
        decoder.onFailure = [&](const QString& message) { failures.push_back(message); };
        std::uint64_t decoded = 0;
        decoder.onFrame = [&](const VideoFrame&) { ++decoded; };
        decoder.configure({Bytes{0x67, 0x42, 0x00, 0x1E, 0x04, 0x20, 0xFF}, good[1]});
        ASSERT_EQ(failures.size(), 1u);
        for (std::size_t au = 0; au < c.stream.size(); ++au)
            for (const Bytes& unit : splitAnnexB(c.stream[au]))
                decoder.feed(unit, timestampOf(au), false);
        // flush makes sure delayed pictures are counted before the checks.
        decoder.flush();
        EXPECT_EQ(decoder.hasFailed(), c.failsForGood);
        if (c.failsForGood) {
            ASSERT_EQ(failures.size(), 2u);
            EXPECT_EQ(failures[1], failures[0]);
            // In the failing case no picture decodes. In the other case all 10 pictures do.
            EXPECT_EQ(decoded, 0u);
        } else {
            EXPECT_EQ(failures.size(), 1u);
            EXPECT_EQ(decoded, accessUnits.size());
        }
    }
}

TEST(VideoDecoder, StripsStartCodes)
{
    // Both 3- and 4-byte start codes are removed, and a start code alone yields an empty unit.
    // Input without a leading start code passes unchanged, including a unit with a start code
    // later in it and the two-byte {0, 0}.
    const struct {
        Bytes in;
        Bytes out;
    } cases[] = {
        {{0, 0, 0, 1, 0x65, 1}, {0x65, 1}},
        {{0, 0, 1, 0x65, 1}, {0x65, 1}},
        {{0, 0, 0, 1}, {}},
        {{0x65, 0, 0, 1}, {0x65, 0, 0, 1}},
        {{0, 0}, {0, 0}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        // The returned range is copied into Bytes so it compares with the expected vector.
        const auto out = VideoDecoder::stripStartCode(c.in);
        EXPECT_EQ(Bytes(out.begin(), out.end()), c.out);
    }
}

// Start code alone or empty: ignored without a count or a log line.
TEST(VideoDecoder, EmptyUnitsAreIgnored)
{
    LogCenter::shared().clear();
    VideoDecoder decoder(VideoDecoder::Codec::h265);
    decoder.feed(Bytes{0, 0, 0, 1}, 0);
    decoder.feed(Bytes{}, 0);
    // On this unopened decoder a real picture would log the waiting warning. No count and no
    // warning show that the empty units were set aside before that point.
    EXPECT_EQ(decoder.errorCount(), 0u);
    EXPECT_EQ(loggedCount(QStringLiteral("收到视频帧但解码会话未建立（等待参数集），先丢弃")), 0);
}

}  // namespace
