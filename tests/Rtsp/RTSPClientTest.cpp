#include "ScriptedCamera.h"

#include "Log/LogCenter.h"
#include "Rtsp/RTSPClient.h"
#include "support/SilentNameServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <future>
#include <thread>

#include <sys/syscall.h>

namespace {

using namespace std::chrono_literals;
using State = RTSPClient::State;

const std::string kSDP =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=cam\r\na=control:*\r\n"
    "m=audio 0 RTP/AVP 8\r\na=control:trackID=2\r\n"
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z2Q=,aO4=\r\na=control:trackID=1\r\n";

bool isMethod(const std::string& request, const char* method)
{
    return request.starts_with(std::string(method) + " ");
}

// A camera that plays kSDP; overrides[method] replaces the reply to that method.
ScriptedCamera::Script camera(std::map<std::string, std::string> overrides = {})
{
    return [overrides](const std::string& request, int) -> std::string {
        const std::string method = request.substr(0, request.find(' '));
        if (const auto it = overrides.find(method); it != overrides.end())
            return it->second == "silence" ? std::string() : rtspReply(request, it->second);
        if (method == "DESCRIBE")
            return rtspReply(request, "200 OK", "Content-Type: application/sdp\r\n", kSDP);
        if (method == "SETUP")
            return rtspReply(request, "200 OK", "Session: ab12cd;timeout=60\r\n");
        return rtspReply(request, "200 OK");
    };
}

struct Recorder {
    std::mutex lock;
    std::vector<State> states;
    std::vector<RTPPacket> packets;
    std::size_t rtcpFrames = 0;

    void attach(RTSPClient& client)
    {
        client.onStateChange = [this](State s) {
            std::lock_guard g(lock);
            states.push_back(s);
        };
        client.onRTP = [this](RTPPacket p) {
            std::lock_guard g(lock);
            packets.push_back(std::move(p));
        };
        client.onRTCP = [this](std::span<const std::uint8_t>) {
            std::lock_guard g(lock);
            ++rtcpFrames;
        };
    }
    std::vector<State> seenStates()
    {
        std::lock_guard g(lock);
        return states;
    }
    std::size_t packetCount()
    {
        std::lock_guard g(lock);
        return packets.size();
    }
};

std::shared_ptr<RTSPClient> makeClient(const std::string& url, const QString& user = {}, const QString& password = {})
{
    auto client = RTSPClient::create(QString::fromStdString(url), user, password);
    client->setTimeouts({30s, 30s});  // generous: a verdict never rests on a slow run
    return client;
}

TEST(RTSPClient, HandshakeWithDigestThenMedia)
{
    ScriptedCamera cam([](const std::string& request, int index) {
        if (isMethod(request, "DESCRIBE") && request.find("Authorization:") == std::string::npos)
            return rtspReply(request, "401 Unauthorized",
                             "WWW-Authenticate: Basic realm=\"cam\"\r\n"
                             "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n0\", qop=\"auth\"\r\n");
        if (isMethod(request, "DESCRIBE"))
            return rtspReply(request, "200 OK", "Content-Base: rtsp://127.0.0.1/base/\r\n", kSDP);
        return camera()(request, index);
    });
    auto client = makeClient("rtsp://admin:embedded@127.0.0.1:" + std::to_string(cam.port()) + "/live/ch1");
    Recorder recorder;
    recorder.attach(*client);

    ASSERT_FALSE(client->connect());
    EXPECT_EQ(client->url().toString().toStdString(), cam.url()) << "credentials split off";
    EXPECT_EQ(client->videoCodec(), "H264");
    EXPECT_EQ(client->videoPayloadType(), 96);
    EXPECT_EQ(client->parameterSets(), (std::vector<std::vector<std::uint8_t>>{{0x67, 0x64}, {0x68, 0xEE}}));

    const auto requests = cam.requests();
    ASSERT_EQ(requests.size(), 5u);
    const std::string base = cam.url();
    EXPECT_TRUE(requests[0].starts_with("OPTIONS " + base + " RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: Vistrel/1.0\r\n\r\n"));
    EXPECT_TRUE(requests[1].starts_with("DESCRIBE " + base + " RTSP/1.0\r\nCSeq: 2\r\n"));
    EXPECT_EQ(requests[1].find("Authorization"), std::string::npos);
    // The resend: Digest (chosen over Basic), the path as uri, RFC 2069 response.
    const std::string digestDescribe = RTSPAuth::authorizationLine(
        {RTSPAuth::Scheme::digest, {"cam", "n0", ""}}, "admin", "embedded", "DESCRIBE", "/live/ch1");
    EXPECT_EQ(requests[2], "DESCRIBE " + base + " RTSP/1.0\r\nCSeq: 3\r\nUser-Agent: Vistrel/1.0\r\n" + digestDescribe +
                               "\r\nAccept: application/sdp\r\n\r\n");
    // SETUP resolves the video section's own control against Content-Base.
    EXPECT_TRUE(requests[3].starts_with("SETUP rtsp://127.0.0.1/base/trackID=1 RTSP/1.0\r\nCSeq: 4\r\n"));
    EXPECT_NE(requests[3].find("uri=\"rtsp://127.0.0.1/base/trackID=1\""), std::string::npos);
    EXPECT_NE(requests[3].find("Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"), std::string::npos);
    EXPECT_TRUE(requests[4].starts_with("PLAY " + base + "/ RTSP/1.0\r\nCSeq: 5\r\n"));
    // No Range: a live stream is joined where it is (asking for npt=0 makes a server seek).
    EXPECT_TRUE(requests[4].ends_with("\r\nSession: ab12cd\r\n\r\n"));
    EXPECT_EQ(requests[4].find("Range"), std::string::npos);
    EXPECT_EQ(requests[4].find("timeout"), std::string::npos);

    // Media: RTP on channel 0 (any payload type counts), RTCP on 1, junk RTP dropped.
    cam.send(interleavedFrame(0, rtpPacket(96, 1)) + interleavedFrame(1, "rtcp") + interleavedFrame(0, "not rtp!!!!!!") +
             interleavedFrame(2, rtpPacket(97, 2)) + interleavedFrame(0, {}));
    // The reader counts a packet before it hands it on: wait for the hand-over itself.
    ASSERT_TRUE(vtltest::waitUntil([&] { return recorder.packetCount() == 2; }));
    EXPECT_EQ(client->videoPacketCount(), 2u);
    EXPECT_EQ(recorder.rtcpFrames, 1u);

    client->teardown();
    EXPECT_EQ(recorder.seenStates(), (std::vector<State>{State::connecting, State::playing, State::idle}));
    client->teardown();
    EXPECT_EQ(recorder.seenStates().size(), 3u) << "a second teardown does nothing";
}

struct FailureCase {
    const char* name;
    std::map<std::string, std::string> overrides;
    const char* description;
};

class HandshakeFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(HandshakeFailureTest, FailsWithoutPlaying)
{
    ScriptedCamera cam(camera(GetParam().overrides));
    auto client = makeClient(cam.url(), "admin", "pw");
    // Only the silent case meets its deadline; instant replies get one no loaded machine misses.
    const bool silent = std::any_of(GetParam().overrides.begin(), GetParam().overrides.end(),
                                    [](const auto& entry) { return entry.second == "silence"; });
    client->setTimeouts({30s, silent ? 500ms : 30s});
    Recorder recorder;
    recorder.attach(*client);

    const auto error = client->connect();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription().toStdString(), GetParam().description);
    EXPECT_EQ(client->state(), State::connecting);
    client->teardown();
    EXPECT_EQ(recorder.seenStates(), (std::vector<State>{State::connecting, State::idle}));
}

const char* const k401Text = "认证失败：账号或密码错误（401）";

INSTANTIATE_TEST_SUITE_P(
    Table, HandshakeFailureTest,
    testing::Values(
        FailureCase{"DescribeNotFound", {{"DESCRIBE", "404 Not Found"}}, "地址不存在（404），设备上没有这个取流路径"},
        FailureCase{"SetupForbidden", {{"SETUP", "403 Forbidden"}}, "服务器拒绝访问（403），该账号可能无此通道权限"},
        FailureCase{"PlayRejected", {{"PLAY", "454 Session Not Found"}}, "服务器拒绝（454）"},
        FailureCase{"DescribeWithoutBody", {{"DESCRIBE", "200 OK"}}, "DESCRIBE 未返回 SDP"},
        FailureCase{"UnknownChallenge", {{"DESCRIBE", "401 Unauthorized"}}, k401Text},
        FailureCase{"PlayTimesOut", {{"PLAY", "silence"}}, "RTSP 连接失败：等待 PLAY 应答超时（0.5 秒）"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RTSPClient, SecondChallengeFailsEachRequestThatCarriesIt)
{
    struct Case {
        const char* method;
        std::size_t requests;
    };
    for (const Case c : {Case{"DESCRIBE", 3}, Case{"PLAY", 5}}) {
        ScriptedCamera cam([&](const std::string& request, int index) {
            if (isMethod(request, c.method))
                return rtspReply(request, "401 Unauthorized", "WWW-Authenticate: Basic realm=\"cam\"\r\n");
            return camera()(request, index);
        });
        auto client = makeClient(cam.url(), "admin", "wrong");
        const auto error = client->connect();
        ASSERT_TRUE(error) << c.method;
        EXPECT_EQ(error->errorDescription().toStdString(), k401Text) << c.method;
        EXPECT_EQ(cam.requests().size(), c.requests) << c.method << ": one resend only";
        EXPECT_NE(client->state(), State::playing);
    }
}

// The client asks the host its address names, for its path, with the credentials it
// carries: an "@" in the path after an undotted host is no credentials; a "?" or "#"
// before any "/" is in a password, and the camera is the host after the "@".
TEST(RTSPClient, ReachesTheHostItsAddressNames)
{
    struct Case {
        const char* beforePort;
        const char* path;
        const char* reached;  // the request address up to the port
        const char* user;
        const char* password;
    } cases[] = {
        {"rtsp://localhost:", "/live@x", "rtsp://localhost:", "", ""},
        {"rtsp://admin:1234#abcd@127.0.0.1:", "/s", "rtsp://127.0.0.1:", "admin", "1234#abcd"},
        {"rtsp://admin:2024?x@127.0.0.1:", "/s", "rtsp://127.0.0.1:", "admin", "2024?x"},
    };
    for (const Case& c : cases) {
        ScriptedCamera cam([](const std::string& request, int index) {
            if (isMethod(request, "DESCRIBE") && request.find("Authorization:") == std::string::npos)
                return rtspReply(request, "401 Unauthorized", "WWW-Authenticate: Basic realm=\"cam\"\r\n");
            return camera()(request, index);
        });
        const std::string port = std::to_string(cam.port());
        auto client = makeClient(c.beforePort + port + c.path);
        EXPECT_EQ(client->username().toStdString(), c.user) << c.beforePort;
        ASSERT_FALSE(client->connect()) << c.beforePort;
        const auto requests = cam.requests();
        ASSERT_GE(requests.size(), 3u) << c.beforePort;
        EXPECT_TRUE(requests[0].starts_with("OPTIONS " + (c.reached + port + c.path) + " RTSP/1.0\r\n")) << requests[0];
        const std::string basic = RTSPAuth::authorizationLine({}, c.user, c.password, "DESCRIBE", c.path);
        EXPECT_NE(requests[2].find("\r\n" + basic + "\r\n"), std::string::npos) << requests[2];
    }
}

TEST(RTSPClient, VideoLessDescriptionFailsSetup)
{
    ScriptedCamera cam([](const std::string& request, int index) {
        if (isMethod(request, "DESCRIBE"))
            return rtspReply(request, "200 OK", {}, "v=0\r\nm=audio 0 RTP/AVP 8\r\n");
        return camera()(request, index);
    });
    auto client = makeClient(cam.url());
    const auto error = client->connect();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, RTSPError::Kind::noVideoTrack);
    EXPECT_EQ(cam.requests().size(), 2u) << "no SETUP sent";
}

TEST(RTSPClient, CameraClosingWhileWaitingFailsAtOnce)
{
    ScriptedCamera* camRef = nullptr;
    ScriptedCamera cam([&](const std::string& request, int) {
        if (isMethod(request, "DESCRIBE")) {
            camRef->closeConnection();
            return std::string();
        }
        return rtspReply(request, "200 OK");
    });
    camRef = &cam;
    auto client = makeClient(cam.url());
    // A reply time-out beyond the test's life: only the reader's end can fail the request.
    client->setTimeouts({2s, 3600s});
    Recorder recorder;
    recorder.attach(*client);

    const auto error = client->connect();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), QStringLiteral("RTSP 连接失败：对端关闭连接"));
    ASSERT_TRUE(vtltest::waitUntil([&] { return recorder.seenStates().size() == 2; }));
    EXPECT_EQ(recorder.seenStates()[1], State::failed);
    client->teardown();
    EXPECT_EQ(recorder.seenStates().back(), State::idle);
}

TEST(RTSPClient, JunkFromTheCameraEndsTheSessionWithAnError)
{
    ScriptedCamera cam([](const std::string& request, int) {
        if (isMethod(request, "DESCRIBE"))
            return std::string("RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 99999999999\r\n\r\n");
        return rtspReply(request, "200 OK");
    });
    auto client = makeClient(cam.url());
    const auto error = client->connect();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->errorDescription().contains(QStringLiteral("RTSP 应答正文过大"))) << error->errorDescription().toStdString();
}

TEST(RTSPClient, RefusedPortGivesTheHintAtOnce)
{
    const vtltest::RefusingTcpPort refusing;
    const quint16 port = refusing.port();
    auto client = makeClient("rtsp://127.0.0.1:" + std::to_string(port) + "/x");
    client->setTimeouts({60s, 60s});
    Recorder recorder;
    recorder.attach(*client);
    const auto error = client->connect();
    ASSERT_TRUE(error);
    // The refusal ends the connect, not its 60 s time-out (which would be another error).
    EXPECT_EQ(error->kind, RTSPError::Kind::connectionFailed);
    EXPECT_EQ(error->errorDescription(),
              QStringLiteral("RTSP 连接失败：端口拒绝连接 —— 设备在线但该服务未开（或并发会话已满）"));
    EXPECT_EQ(recorder.seenStates(), (std::vector<State>{State::connecting, State::failed}));
    client->teardown();
    EXPECT_EQ(recorder.seenStates().size(), 2u) << "teardown without a connection does nothing";
}

TEST(RTSPClient, SilentListenerFailsWithinTheDeadline)
{
    ScriptedCamera cam([](const std::string&, int) { return std::string(); });
    auto client = makeClient(cam.url());
    client->setTimeouts({2s, 300ms});
    const auto error = client->connect();
    ASSERT_TRUE(error);
    // The camera never answers: the reply deadline ends the wait, and says so.
    EXPECT_EQ(error->errorDescription(), QStringLiteral("RTSP 连接失败：等待 OPTIONS 应答超时（0.3 秒）"));
    client->teardown();
}

// A camera named by a host whose name server takes the query and never answers (the
// system's resolver would wait minutes). The lookup is part of the connect attempt: it ends
// at the attempt's own deadline saying the name did not resolve in time, or at once when
// the attempt is torn down; a resolver that says no is told apart from both.
TEST(RTSPClient, NameLookupEndsWithItsAttempt)
{
    std::optional<vtltest::SilentNameServer> nameServer(std::in_place);
    QString why;
    // Before anything here starts a thread that looks names up.
    ASSERT_TRUE(nameServer->divertLookups(&why)) << why.toStdString();

    enum class End { Deadline, Teardown, Refused };
    const struct {
        const char* host;
        End end;
        QString text;
    } cases[] = {
        {"deadline.example.lan", End::Deadline, QStringLiteral("RTSP 连接失败：域名解析超时：deadline.example.lan")},
        {"teardown.example.lan", End::Teardown, QStringLiteral("RTSP 连接失败：会话已关闭")},
        {"refused.example.lan", End::Refused, QStringLiteral("RTSP 连接失败：域名解析失败：refused.example.lan")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        if (c.end == End::Refused) {
            // With the server gone its address refuses every query: the resolver says no at once.
            nameServer.reset();
        }
        auto client = makeClient("rtsp://" + std::string(c.host) + ":8554/live");
        // Only the deadline case may end by its deadline; the others have one beyond the test's life.
        client->setTimeouts({c.end == End::Deadline ? 1500ms : 3600s, 30s});
        // On a thread left to itself, so that a lookup nothing cuts short fails the test
        // instead of hanging it.
        auto result = std::make_shared<std::promise<std::optional<RTSPError>>>();
        std::future<std::optional<RTSPError>> ended = result->get_future();
        std::thread([client, result] { result->set_value(client->connect()); }).detach();
        if (c.end == End::Teardown) {
            ASSERT_TRUE(vtltest::waitUntil([&] { return nameServer->hasQueryFor(c.host); }, 120s))
                << "the lookup never reached the silent server";
            client->teardown();
        }
        ASSERT_EQ(ended.wait_for(60s), std::future_status::ready) << "the attempt waits for the resolver";
        const std::optional<RTSPError> error = ended.get();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorDescription(), c.text) << error->errorDescription().toStdString();
        if (c.end != End::Teardown) {
            EXPECT_EQ(client->state(), State::failed);
        }
        if (c.end == End::Deadline) {
            // The lookup left behind still went to the silent server (a loaded machine may
            // reach the deadline before the lookup even starts).
            EXPECT_TRUE(vtltest::waitUntil([&] { return nameServer->hasQueryFor(c.host); }, 120s));
        }
    }
}

TEST(RTSPClient, InvalidAddresses)
{
    for (const char* url : {"", "rtsp://", "not an address", "rtsp://127.0.0.1:70000/x"}) {
        auto client = makeClient(url);
        const auto error = client->connect();
        ASSERT_TRUE(error) << url;
        EXPECT_EQ(error->kind, RTSPError::Kind::invalidURL) << url;
        EXPECT_EQ(client->state(), State::idle);
    }
}

int countEntries(const char* folder)
{
    return int(QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Whether a thread of this process named `name` is inside a receive call (blocked in it,
// unless data is on its way).
bool threadInReceive(const QByteArray& name)
{
    const QString tasks = QStringLiteral("/proc/self/task/");
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + task + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        // The number of the system call the thread is in, first; "running" outside one.
        QFile call(tasks + task + QStringLiteral("/syscall"));
        if (call.open(QIODevice::ReadOnly) && call.readAll().split(' ').value(0) == QByteArray::number(SYS_recvfrom))
            return true;
    }
    return false;
}

TEST(RTSPClient, TeardownDuringBlockedReadIsQuickAndLeavesNothing)
{
    ScriptedCamera cam(camera());
    {
        auto warmUp = makeClient(cam.url());  // starts the log writer and other lazy threads
        ASSERT_FALSE(warmUp->connect());
        warmUp->teardown();
    }
    // The camera's own end of a connection lives in this process too.
    ASSERT_TRUE(vtltest::waitUntil([&] { return !cam.hasConnection(); }));
    const int threadsBefore = countEntries("/proc/self/task");
    // The log writer holds its file open only while it writes a batch.
    LogCenter::shared().flush();
    const int fdsBefore = countEntries("/proc/self/fd");

    auto client = makeClient(cam.url());
    ASSERT_FALSE(client->connect());
    EXPECT_EQ(countEntries("/proc/self/task"), threadsBefore + 1) << "the reader";
    ASSERT_TRUE(vtltest::waitUntil([] { return threadInReceive("RTSPReader"); })) << "the reader never waited in a receive";
    client->teardown();  // a reader blocked on a silent camera waits forever unless cut short
    ASSERT_TRUE(vtltest::waitUntil([&] { return !cam.hasConnection(); }));
    EXPECT_EQ(countEntries("/proc/self/task"), threadsBefore);
    LogCenter::shared().flush();
    EXPECT_EQ(countEntries("/proc/self/fd"), fdsBefore);
}

TEST(RTSPClient, TeardownEndsAWaitingConnect)
{
    ScriptedCamera cam([](const std::string&, int) { return std::string(); });
    auto client = makeClient(cam.url());
    client->setTimeouts({2s, 3600s});  // beyond the test's life: only the teardown can end the wait
    // On a thread left to itself, so that a connect the teardown does not end fails the
    // test instead of hanging it.
    auto result = std::make_shared<std::promise<std::optional<RTSPError>>>();
    std::future<std::optional<RTSPError>> ended = result->get_future();
    std::thread([client, result] { result->set_value(client->connect()); }).detach();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !cam.requests().empty(); }));
    client->teardown();
    ASSERT_EQ(ended.wait_for(60s), std::future_status::ready) << "the connect went on after the teardown";
    const std::optional<RTSPError> error = ended.get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), QStringLiteral("RTSP 连接失败：会话已关闭"));
}

TEST(RTSPClient, TeardownFromTheReaderThread)
{
    ScriptedCamera cam(camera());
    auto client = makeClient(cam.url());
    std::weak_ptr<RTSPClient> weak = client;
    std::atomic<int> idleReports = 0;
    client->onStateChange = [&](State s) { idleReports += s == State::idle; };
    client->onRTP = [weak](RTPPacket) {
        if (auto self = weak.lock())
            self->teardown();
    };
    ASSERT_FALSE(client->connect());
    cam.send(interleavedFrame(0, rtpPacket(96, 1)) + interleavedFrame(0, rtpPacket(96, 2)));
    ASSERT_TRUE(vtltest::waitUntil([&] { return idleReports == 1; }));
    EXPECT_EQ(client->videoPacketCount(), 1u) << "nothing is delivered after teardown";
    client.reset();  // the reader may still hold it; must not crash or hang
    EXPECT_TRUE(vtltest::waitUntil([&] { return weak.expired(); }));
}

TEST(RTSPClient, StateNames)
{
    for (const State s : {State::idle, State::connecting, State::ready, State::playing, State::failed})
        EXPECT_EQ(RTSPClient::stateFromName(RTSPClient::stateName(s)), s);
    EXPECT_FALSE(RTSPClient::stateFromName(QStringLiteral("Playing")));
}

}  // namespace
