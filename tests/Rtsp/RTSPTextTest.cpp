/*
 * Checks the RTSP text layer without a network. It covers how requests are written out, including
 * how line breaks from outside are kept from forming new header lines, and how a control attribute
 * is resolved against a base URL. It also covers how the status and headers of a response are
 * read. Each test calls value types or static functions directly, so the cases are plain tables
 * and exact expected strings.
 */
#include "Rtsp/RTSPAddress.h"
#include "Rtsp/RTSPRequest.h"
#include "Rtsp/RTSPResponse.h"

#include <gtest/gtest.h>

namespace {

TEST(RTSPRequest, WritesLinesInOrder)
{
    // The arguments are method, URL, CSeq, session, authorization line and extra headers. Here the
    // extra headers already carry the Session line, so it is written only once, after
    // Authorization. In the SETUP case below, the session argument gives its own line, placed
    // before the extras.
    RTSPRequest request{"PLAY", "rtsp://10.0.0.2:554/live/ch1/", 5, "ab12cd",
                        "Authorization: Basic YWRtaW46c2VjcmV0", {"Range: npt=0.000-", "Session: ab12cd"}};
    EXPECT_EQ(request.text(),
              "PLAY rtsp://10.0.0.2:554/live/ch1/ RTSP/1.0\r\n"
              "CSeq: 5\r\n"
              "User-Agent: Vistrel/1.0\r\n"
              "Authorization: Basic YWRtaW46c2VjcmV0\r\n"
              "Range: npt=0.000-\r\n"
              "Session: ab12cd\r\n"
              "\r\n");

    // Empty session and authorization arguments add no lines, so only the request line, CSeq and
    // User-Agent come before the blank line.
    RTSPRequest options{"OPTIONS", "rtsp://cam/x", 1, "", "", {}};
    EXPECT_EQ(options.text(), "OPTIONS rtsp://cam/x RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: Vistrel/1.0\r\n\r\n");

    RTSPRequest withSession{"SETUP", "rtsp://cam/x/t", 4, "s1", "", {"Transport: RTP/AVP/TCP;unicast;interleaved=0-1"}};
    EXPECT_EQ(withSession.text(),
              "SETUP rtsp://cam/x/t RTSP/1.0\r\nCSeq: 4\r\nUser-Agent: Vistrel/1.0\r\nSession: s1\r\n"
              "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");
}

TEST(RTSPRequest, LineBreaksFromOutsideNeverStartALine)
{
    // Every field carries a CR or LF, and each one must be dropped so that it can neither begin a
    // new header nor end the head early.
    RTSPRequest request{"DESCRIBE", "rtsp://cam/x\r\nInjected: 1", 2, "s\nEvil: 2",
                        "Authorization: Digest username=\"a\r\nX: y\"", {"Accept: application/sdp\r\n\r\nGET / HTTP/1.0"}};
    const std::string text = request.text();
    std::size_t lines = 0;
    // Counts CRLF pairs. The count of 7 is one for each line listed beside the check, including
    // the empty line that ends the head.
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    EXPECT_EQ(lines, 7u) << text;  // request line, CSeq, User-Agent, Session, Authorization, Accept, end
    // The first LF in the text must be the one that closes the first CRLF, so no bare LF from the
    // URL survived in the request line.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    // The blank line inside the extra header is removed outright, which joins its two halves into
    // a single Accept value.
    EXPECT_TRUE(text.ends_with("Accept: application/sdpGET / HTTP/1.0\r\n\r\n")) << text;
}

struct ControlCase {
    const char* control;
    const char* base;
    const char* resolved;
};

class ResolveControlTest : public testing::TestWithParam<ControlCase> {};

TEST_P(ResolveControlTest, Resolves)
{
    const ControlCase& c = GetParam();
    // resolveControl takes the SDP control value and the URL the description came from.
    EXPECT_EQ(RTSPAddress::resolveControl(QString::fromUtf8(c.control), QUrl(QString::fromUtf8(c.base))),
              QString::fromUtf8(c.resolved));
}

// A relative control is appended after a slash, which is added only when the base lacks one. A
// control starting with / replaces the path, * gives the base itself, and a full URL is kept as it
// is. A query stays at the end, after the new path element, and a base with no path still gets the
// slash.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveControlTest,
    testing::Values(ControlCase{"trackID=1", "rtsp://10.0.0.2:554/live/ch1", "rtsp://10.0.0.2:554/live/ch1/trackID=1"},
                    ControlCase{"trackID=1", "rtsp://10.0.0.2:554/live/ch1/", "rtsp://10.0.0.2:554/live/ch1/trackID=1"},
                    ControlCase{"/media/track1", "rtsp://10.0.0.2:554/live/ch1", "rtsp://10.0.0.2:554/media/track1"},
                    ControlCase{"*", "rtsp://10.0.0.2:554/live/ch1", "rtsp://10.0.0.2:554/live/ch1"},
                    ControlCase{"rtsp://10.0.0.9/other", "rtsp://10.0.0.2:554/live/ch1", "rtsp://10.0.0.9/other"},
                    ControlCase{"trackID=0", "rtsp://10.0.0.2/cam?ch=1", "rtsp://10.0.0.2/cam/trackID=0?ch=1"},
                    ControlCase{"stream=0", "rtsp://127.0.0.1:8554/test/", "rtsp://127.0.0.1:8554/test/stream=0"},
                    ControlCase{"trackID=1", "rtsp://10.0.0.2", "rtsp://10.0.0.2/trackID=1"}));

TEST(RTSPResponse, ReadsHeaders)
{
    // The last line has no CRLF, and the names vary in case and have spaces or a tab around the
    // colon; the readers must accept all of this.
    const std::string headers =
        "RTSP/1.0 401 Unauthorized\r\n"
        "cseq: +7\r\n"
        "WWW-Authenticate: Basic realm=\"r\"\r\n"
        "www-authenticate :\tDigest realm=\"r\", nonce=\"n\" \r\n"
        "Session: ab12cd;timeout=60";
    EXPECT_EQ(RTSPResponse::statusOf(headers), 401);
    EXPECT_EQ(RTSPResponse::cseqOf(headers), 7);
    // headerValue matches the name regardless of case and returns the raw value, keeping the plus
    // sign that cseqOf parses away.
    EXPECT_EQ(RTSPResponse::headerValue(headers, "CSEQ"), "+7");
    // Repeated headers come back in the order they appear, with the whitespace around each value
    // trimmed.
    EXPECT_EQ(RTSPResponse::headerValues(headers, "WWW-Authenticate"),
              (std::vector<std::string_view>{"Basic realm=\"r\"", "Digest realm=\"r\", nonce=\"n\""}));
    // A name that spans the status line and a header never matches, because lookups work one line
    // at a time.
    EXPECT_FALSE(RTSPResponse::headerValue(headers, "RTSP/1.0 401 Unauthorized\r\ncseq"));
    EXPECT_FALSE(RTSPResponse::headerValue("CSeq: 1", "CSeq")) << "the first line is the status line";

    // statusOf gives 0 for a missing or non-numeric code. cseqOf gives an empty result for
    // trailing junk or a missing value, but it accepts a leading sign.
    EXPECT_EQ(RTSPResponse::statusOf("RTSP/1.0"), 0);
    EXPECT_EQ(RTSPResponse::statusOf("RTSP/1.0 abc OK"), 0);
    EXPECT_FALSE(RTSPResponse::cseqOf("RTSP/1.0 200 OK\r\nCSeq: 1a"));
    EXPECT_FALSE(RTSPResponse::cseqOf("RTSP/1.0 200 OK\r\nCSeq:"));
    EXPECT_EQ(RTSPResponse::cseqOf("RTSP/1.0 200 OK\r\nCSeq: -3"), -3);
}

}  // namespace
