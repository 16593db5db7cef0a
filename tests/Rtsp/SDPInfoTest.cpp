/*
 * Checks how SDP text is parsed into one track per payload type, how codec parameter sets are
 * pulled from fmtp text, and the Base64 coder. The fixed H.264 description and the table cases
 * compare whole Track values or one-line summaries. As a result, a change to any field shows up,
 * including defaults such as port 0 and an empty control.
 */
#include "Rtsp/Base64.h"
#include "Rtsp/SDPInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The description has a session-level control of * and a track-level control, and the track's own
// control must win.
const std::string kH264 =
    "v=0\r\n"
    "o=- 1 1 IN IP4 10.0.0.2\r\n"
    "s=Stream\r\n"
    "a=control:*\r\n"
    "m=video 0 RTP/AVP 96\r\n"
    "a=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 packetization-mode=1;profile-level-id=640028;sprop-parameter-sets=Z2QAKKwbGoB4AiflQA==,aO48sA==\r\n"
    "a=control:trackID=1\r\n";

TEST(SDPInfo, ReadsTypicalH264Description)
{
    const SDPInfo sdp = SDPInfo::parse(kH264);
    ASSERT_EQ(sdp.tracks.size(), 1u);
    // The fields are, in order: control, media type, codec, payload type, fmtp text and port. Port
    // 0 comes from the m= line.
    const SDPInfo::Track expected{"trackID=1", "video", "H264", 96,
                                  "packetization-mode=1;profile-level-id=640028;sprop-parameter-sets="
                                  "Z2QAKKwbGoB4AiflQA==,aO48sA==",
                                  0};
    EXPECT_EQ(sdp.tracks[0], expected);
    EXPECT_EQ(sdp.videoTrack(), expected);

    // The comma-separated sprop-parameter-sets value yields one byte vector per part, in the order
    // listed.
    const auto sets = parseParameterSets(expected.fmtp);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0], (Bytes{0x67, 0x64, 0x00, 0x28, 0xAC, 0x1B, 0x1A, 0x80, 0x78, 0x02, 0x27, 0xE5, 0x40}));
    EXPECT_EQ(sets[1], (Bytes{0x68, 0xEE, 0x3C, 0xB0}));
}

TEST(SDPInfo, AcceptsBareLineFeeds)
{
    std::string lf = kH264;
    // Erases only the CR of each CRLF, searching again from the start each time as the string
    // shrinks. The tracks must then come out identical to those from the original.
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;)
        lf.erase(at, 1);
    EXPECT_EQ(SDPInfo::parse(lf).tracks, SDPInfo::parse(kH264).tracks);
}

struct TrackCase {
    const char* name;
    std::string sdp;
    std::vector<std::string> tracks;  // "<media> <pt> <codec> <control> <port>"
    std::string video;                // the same for videoTrack(), "" for none
};

// Empty fields leave double spaces; for example, no control and port 0 give "video 96 H264  0".
std::string summary(const SDPInfo::Track& t)
{
    return t.mediaType + " " + std::to_string(t.payloadType) + " " + t.codec + " " + t.control + " " +
           std::to_string(t.port);
}

class SDPTrackTest : public testing::TestWithParam<TrackCase> {};

TEST_P(SDPTrackTest, FindsTracks)
{
    const SDPInfo sdp = SDPInfo::parse(GetParam().sdp);
    std::vector<std::string> tracks;
    for (const auto& t : sdp.tracks)
        tracks.push_back(summary(t));
    EXPECT_EQ(tracks, GetParam().tracks);
    const auto video = sdp.videoTrack();
    EXPECT_EQ(video ? summary(*video) : "", GetParam().video);
}

// Each payload type on an m= line becomes its own track, and media type is compared
// case-sensitively. An m= line with no payload types gives no track at all. A non-numeric port
// reads as 0, a non-numeric payload type is dropped, and malformed rtpmap or fmtp lines are
// ignored. Parameters after the clock rate do not become part of the codec name.
INSTANTIATE_TEST_SUITE_P(
    Table, SDPTrackTest,
    testing::Values(
        TrackCase{"TwoPayloadTypes", "m=video 0 RTP/AVP 96 97\r\na=rtpmap:96 H264/90000\r\na=rtpmap:97 H265/90000\r\n",
                  {"video 96 H264  0", "video 97 H265  0"}, "video 96 H264  0"},
        TrackCase{"AudioBeforeVideo",
                  "a=control:*\r\nm=audio 5000 RTP/AVP 8\r\na=control:trackID=2\r\n"
                  "m=video 5002 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\n",
                  // The video section has no control of its own: the session-level one, not audio's.
                  {"audio 8  trackID=2 5000", "video 96 H265 * 5002"}, "video 96 H265 * 5002"},
        TrackCase{"CapitalVideoIsNotVideo", "m=Video 0 RTP/AVP 96\r\n", {"Video 96   0"}, ""},
        TrackCase{"NoPayloadTypes", "m=video 0 RTP/AVP\r\na=rtpmap:96 H264/90000\r\na=control:x\r\n", {}, ""},
        TrackCase{"BadAttributesIgnored",
                  "m=video x RTP/AVP 96 abc\r\na=rtpmap:xx H264/90000\r\na=rtpmap:96\r\na=fmtp:96\r\n",
                  {"video 96   0"}, "video 96   0"},
        TrackCase{"RtpmapWithParameters", "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000/2\r\n",
                  {"video 96 H264  0"}, "video 96 H264  0"},
        TrackCase{"Empty", "", {}, ""},
        TrackCase{"Garbage", "\x01\x02=\r\n\r\nm=\r\nm= \r\n", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct SetsCase {
    const char* name;
    std::string fmtp;
    std::vector<Bytes> sets;
};

class ParameterSetsTest : public testing::TestWithParam<SetsCase> {};

TEST_P(ParameterSetsTest, DecodesWhatDecodes)
{
    EXPECT_EQ(parseParameterSets(GetParam().fmtp), GetParam().sets);
}

// H.265 keys give their sets in the order written, not in VPS, SPS, PPS order. Undecodable parts
// are skipped while the others survive, spaces around a part are trimmed, and missing padding is
// accepted. A value with one character left over gives nothing, keys are case-sensitive, and other
// keys and empty values contribute nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ParameterSetsTest,
    testing::Values(
        SetsCase{"H265InOrder", "sprop-vps=QAE=; sprop-sps=QgE=; sprop-pps=RAE=", {{0x40, 1}, {0x42, 1}, {0x44, 1}}},
        SetsCase{"H265AsListed", "sprop-pps=RAE=;sprop-vps=QAE=", {{0x44, 1}, {0x40, 1}}},
        SetsCase{"LastPartUndecodable", "sprop-parameter-sets=Z2Q=,aO4=,@@@", {{0x67, 0x64}, {0x68, 0xEE}}},
        SetsCase{"MiddlePartUndecodable", "sprop-parameter-sets=Z2Q=,a*4=, aO4= ", {{0x67, 0x64}, {0x68, 0xEE}}},
        SetsCase{"Unpadded", "sprop-parameter-sets=Z2Q,aO4", {{0x67, 0x64}, {0x68, 0xEE}}},
        SetsCase{"StrayLength", "sprop-sps=QgEBA", {}},
        SetsCase{"KeyCaseCounts", "SPROP-SPS=QgE=", {}},
        SetsCase{"OnlyOtherKeys", "packetization-mode=1;profile-level-id=42e01f", {}},
        SetsCase{"EmptyValues", "sprop-parameter-sets=,;sprop-vps=", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks one known encoding, then round trips through encode and decode for lengths 0 to 4.
// Padding placed in the middle, or more padding than the length allows, is rejected.
TEST(Base64, RoundTripsEveryLengthRemainder)
{
    EXPECT_EQ(Base64::encode("admin:secret"), "YWUkaM59x0YpbvG0");
    for (const std::string s : {"", "a", "ab", "abc", "abcd", "\xff\x00\x80"}) {
        const auto decoded = Base64::decode(Base64::encode(s));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), s);
    }
    EXPECT_FALSE(Base64::decode("ab=c"));
    EXPECT_FALSE(Base64::decode("abc=="));
}

}  // namespace
