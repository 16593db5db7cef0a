// Against GStreamer's RTSP server (tests/fixtures/rtsp_server.py) on loopback.
#include "Rtsp/RTSPClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace std::chrono_literals;

// The password contains a colon, so credentials embedded in a URL must percent-encode it. Every
// LivePeer starts its server with this password for the user viewer.
const QString kPassword = QStringLiteral("s3cret:pw");
// Generous: the server starts its encoder for the first DESCRIBE, which a busy machine
// slows down a great deal; a verdict never rests on how long that takes.
const RTSPClient::Timeouts kLiveTimeouts{30s, 120s};

// Builds a client with the generous live timeouts. With the default empty username and password,
// the client is given no credentials besides whatever the URL holds.
std::shared_ptr<RTSPClient> liveClient(const QString& url, const QString& username = {}, const QString& password = {})
{
    auto client = RTSPClient::create(url, username, password);
    client->setTimeouts(kLiveTimeouts);
    return client;
}

// Wraps one fixture server process. start must run before url, because address is only filled in
// from the process's ready report.
struct LivePeer {
    vtltest::FixtureProcess process;
    QString address;  // "127.0.0.1:<port>"

    // auth picks the server's scheme (digest, basic or none), and more carries extra flags such as
    // --shared. address is read even when the start fails, so callers check the returned result
    // first.
    bool start(const QString& auth, const QStringList& more = {})
    {
        const bool ok = process.start(QStringLiteral("/usr/bin/python3"),
                                      QStringList{vtltest::fixturePath(QStringLiteral("rtsp_server.py")),
                                                  QStringLiteral("--auth"), auth, QStringLiteral("--user"),
                                                  QStringLiteral("viewer"), QStringLiteral("--password"), kPassword} +
                                          more);
        address = process.readyInfo();
        return ok;
    }
    QString url(const QString& mount) const { return QStringLiteral("rtsp://") + address + mount; }
};

// One row of the parameterised test: the server's auth scheme, the mount path and the codec name
// the client must report for that mount.
struct LiveCase {
    const char* auth;
    const char* mount;
    const char* codec;
};

class RTSPLiveTest : public testing::TestWithParam<LiveCase> {};

TEST_P(RTSPLiveTest, PlaysAndCountsVideoPackets)
{
    const LiveCase& c = GetParam();
    LivePeer peer;
    ASSERT_TRUE(peer.start(QString::fromLatin1(c.auth))) << peer.process.output().toStdString();

    auto client = liveClient(peer.url(QString::fromLatin1(c.mount)), QStringLiteral("viewer"), kPassword);
    // These are atomics because the onRTP callback writes them while waitUntil and the assertions
    // read them. A payloadType of -1 means no packet has arrived yet.
    std::atomic<std::uint64_t> videoPackets = 0;
    std::atomic<std::int64_t> payloadType = -1;
    // Only packets with a payload count toward the total, but every packet updates payloadType, so
    // the check below compares the latest one seen.
    client->onRTP = [&](RTPPacket packet) {
        payloadType = packet.payloadType;
        if (!packet.payload.empty())
            ++videoPackets;
    };

    // connect returns an error object only on failure. On success the client must already be
    // playing, with the codec and parameter sets taken from the description.
    const auto error = client->connect();
    ASSERT_FALSE(error) << error->errorDescription().toStdString();
    EXPECT_EQ(client->state(), RTSPClient::State::playing);
    EXPECT_EQ(client->videoCodec().toStdString(), c.codec);
    // At least two sets are expected: H.264 carries SPS and PPS, and H.265 adds VPS.
    EXPECT_GE(client->parameterSets().size(), 2u);

    // Reaching 300 payload-carrying packets shows that the stream keeps flowing after PLAY, not
    // merely that it started.
    EXPECT_TRUE(vtltest::waitUntil([&] { return videoPackets >= 300; }, 60s)) << videoPackets;
    EXPECT_EQ(payloadType, client->videoPayloadType());
    client->teardown();
    EXPECT_EQ(client->state(), RTSPClient::State::idle);
}

INSTANTIATE_TEST_SUITE_P(Peers, RTSPLiveTest,
                         testing::Values(LiveCase{"digest", "/h264", "H264"}, LiveCase{"basic", "/h264", "H264"},
                                         LiveCase{"digest", "/h265", "H265"}, LiveCase{"basic", "/h265", "H265"}),
                         [](const auto& info) {
                             // Drops the mount's leading slash, so {"digest", "/h264"} is named
                             // digest_h264, since a slash cannot appear in a test name.
                             return std::string(info.param.auth) + "_" + std::string(info.param.mount + 1);
                         });

TEST(RTSPLive, WrongPasswordGivesThe401Text)
{
    // Each scheme gets its own server, and the same wrong password must give an identical message
    // under both.
    for (const char* auth : {"digest", "basic"}) {
        LivePeer peer;
        ASSERT_TRUE(peer.start(QString::fromLatin1(auth))) << peer.process.output().toStdString();
        auto client = liveClient(peer.url(QStringLiteral("/h264")), QStringLiteral("viewer"), QStringLiteral("wrong"));
        const auto error = client->connect();
        // ASSERT ends the test when the error is missing, since error is dereferenced on the next
        // line.
        ASSERT_TRUE(error) << auth;
        EXPECT_EQ(error->errorDescription(), QStringLiteral("认证失败：账号或密码错误（401）")) << auth;
        EXPECT_NE(client->state(), RTSPClient::State::playing);
        client->teardown();
    }
}

TEST(RTSPLive, EmbeddedCredentialsAuthenticate)
{
    LivePeer peer;
    ASSERT_TRUE(peer.start(QStringLiteral("digest"))) << peer.process.output().toStdString();
    // Credentials embedded in the address, none given beside it.
    QString url = peer.url(QStringLiteral("/h264"));
    url.insert(7, QStringLiteral("viewer:s3cret%3Apw@"));
    auto client = liveClient(url);
    const auto error = client->connect();
    ASSERT_FALSE(error) << error->errorDescription().toStdString();
    client->teardown();
}

// A viewer joining a stream others already watch must not move it: a PLAY that names a
// start position makes a shared server seek the one pipeline every viewer gets (and
// GStreamer's server aborts when the next PLAY lands inside that seek).
TEST(RTSPLive, JoiningASharedStreamDoesNotSeekIt)
{
    LivePeer peer;
    // --shared makes the fixture serve one pipeline to every viewer, the condition this test
    // needs.
    ASSERT_TRUE(peer.start(QStringLiteral("none"), {QStringLiteral("--shared")})) << peer.process.output().toStdString();
    auto first = liveClient(peer.url(QStringLiteral("/h264")));
    ASSERT_FALSE(first->connect());
    // The first viewer must be receiving frames before the second joins, so that a shared pipeline
    // exists for the join to disturb.
    ASSERT_TRUE(vtltest::waitUntil([&] { return first->videoPacketCount() > 100; }, 30s));

    auto second = liveClient(peer.url(QStringLiteral("/h264")));
    ASSERT_FALSE(second->connect());
    ASSERT_TRUE(vtltest::waitUntil([&] { return second->videoPacketCount() > 50; }, 30s));
    // The first viewer must keep gaining packets after the second joined, which shows the join did
    // not stall it.
    const std::uint64_t firstBefore = first->videoPacketCount();
    EXPECT_TRUE(vtltest::waitUntil([&] { return first->videoPacketCount() > firstBefore + 50; }, 30s));

    // The fixture reads commands from its stdin and answers on its output. The seeks command asks
    // how many seeks the pipeline received.
    peer.process.process().write("seeks\n");
    ASSERT_TRUE(vtltest::waitUntil([&] { return peer.process.output().contains(QStringLiteral("OK seeks")); }, 30s));
    // Waiting for the prefix first and then matching the exact line keeps a slow reply from
    // reading as a failure, and it pins the count at zero.
    EXPECT_TRUE(peer.process.output().contains(QStringLiteral("OK seeks 0\n"))) << peer.process.output().toStdString();
    // The fixture must still be alive after both viewers' PLAYs.
    EXPECT_TRUE(peer.process.isRunning());
    second->teardown();
    first->teardown();
}

}  // namespace

namespace {

// The peer's valve stops frames while the session stays connected (player tests rely on it).
TEST(RTSPLive, PausedPeerKeepsTheSessionWithoutFrames)
{
    LivePeer peer;
    ASSERT_TRUE(peer.start(QStringLiteral("none"))) << peer.process.output().toStdString();
    auto client = liveClient(peer.url(QStringLiteral("/h264")));
    ASSERT_FALSE(client->connect());
    ASSERT_TRUE(vtltest::waitUntil([&] { return client->videoPacketCount() > 50; }, 30s));

    // pause shuts the peer's valve. The fixture confirms with OK pause.
    peer.process.process().write("pause\n");
    // Once the valve is shut, frames already in flight drain; then the count stays still
    // for a while.
    ASSERT_TRUE(vtltest::waitUntil([&] { return peer.process.output().contains(QStringLiteral("OK pause")); }));
    std::uint64_t last = client->videoPacketCount();
    int stillTicks = 0;
    // Each probe waits 100 ms, then counts consecutive probes that saw no new packets; any change
    // resets the run. Five still probes in a row, about half a second, mean the drain is over.
    ASSERT_TRUE(vtltest::waitUntil(
        [&] {
            vtltest::spinFor(100ms);
            const std::uint64_t now = client->videoPacketCount();
            stillTicks = now == last ? stillTicks + 1 : 0;
            last = now;
            return stillTicks >= 5;
        },
        30s));
    // The session must survive the pause.
    EXPECT_EQ(client->state(), RTSPClient::State::playing);

    peer.process.process().write("resume\n");
    // last holds the count at the moment the stream went still, so 50 more packets prove that
    // frames resumed.
    EXPECT_TRUE(vtltest::waitUntil([&] { return client->videoPacketCount() > last + 50; }, 30s));
    client->teardown();
}

}  // namespace
