// The health monitor against the gateway fake: every answer maps to one status, slow
// answers end within the monitor's time-out, and an older check never wins.
#include "Backend/BackendHealthMonitor.h"
#include "GatewayFake.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <ostream>

#include <gtest/gtest.h>

using backendtest::GatewayFake;
using Status = BackendHealthMonitor::Status;

// Readable failure messages for a status.
inline void PrintTo(const Status& status, std::ostream* os)
{
    *os << "{kind " << int(status.kind) << ", \"" << status.message.toStdString() << "\"}";
}

namespace {

// Counts a monitor's status changes.
struct ChangeCount {
    // The lambda captures this and has no context object, so the connection stays until the
    // monitor is destroyed; the monitor must not emit after this counter is gone.
    explicit ChangeCount(BackendHealthMonitor* monitor)
    {
        QObject::connect(monitor, &BackendHealthMonitor::statusChanged, [this] { ++value; });
    }
    int count() const { return value; }
    // Starts at zero, so count() > 0 means at least one statusChanged since the counter was made,
    // not since the latest refresh.
    int value = 0;
};

// Each test gets a fresh gateway fake; SetUp fails the test with the fake's own output when the
// fake did not come up.
class HealthTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fake.ok()) << fake.output().toStdString(); }

    // Points a new monitor at the fake; a non-empty path is put in front of the health route, so
    // "/gw" sends the check to /gw/api/health. The default timeout equals the Options default
    // checked further down.
    std::unique_ptr<BackendHealthMonitor> monitor(std::chrono::milliseconds timeout = std::chrono::seconds(6),
                                                  const QString& path = {})
    {
        return std::make_unique<BackendHealthMonitor>(BackendHealthMonitor::Options{fake.base(path), timeout});
    }

    // Installs the rule for GET /api/health, then does one refresh on a brand-new monitor and
    // waits up to 20 s for its first status change. Because every call builds its own monitor, no
    // status carries over from one case to the next. If no change arrives, the expectation fails
    // and whatever status the monitor holds is returned.
    Status check(const QJsonObject& rule, std::chrono::milliseconds timeout = std::chrono::seconds(6))
    {
        fake.answer(QStringLiteral("GET /api/health"), rule);
        auto m = monitor(timeout);
        ChangeCount spy(m.get());
        m->refresh();
        EXPECT_TRUE(vtltest::waitUntil([&] { return spy.count() > 0; }, std::chrono::seconds(20)));
        return m->status();
    }

    GatewayFake fake;
};

// Wraps data in the envelope with code 0 as the JSON body of a rule.
QJsonObject healthy(const QJsonObject& data) { return {{"json", QJsonObject{{"code", 0}, {"data", data}}}}; }

TEST_F(HealthTest, AnswersAndTheirStatus)
{
    struct Case {
        const char* name;
        QJsonObject rule;
        Status expected;
    };
    const QJsonObject okData{{"status", "ok"}, {"degraded", false}};
    // These cases pin the verdict rules. An HTTP 200 with a non-zero code and no data still counts
    // as healthy. The degraded text is data.database.lastError when that key exists, even if it is
    // empty, and a fixed fallback otherwise. Only data.degraded decides degraded, so a database
    // that says degraded under data that does not gives healthy.
    const Case cases[] = {
        {"healthy", healthy(okData), Status::healthy()},
        {"only code, an error code", {{"json", QJsonObject{{"code", 500}}}}, Status::healthy()},
        {"503", {{"status", 503}, {"json", QJsonObject{{"code", 0}}}}, Status::unreachable("HTTP 503")},
        {"204", {{"status", 204}}, Status::unreachable("HTTP 204")},
        {"a redirect loop", {{"redirect", "/api/health"}},
         Status::unreachable(QCoreApplication::translate("QHttp", "Too many redirects"))},
        {"html", {{"body", "<html><body>proxy</body></html>"}, {"content_type", "text/html"}},
         Status::unreachable("字节不是合法 JSON（多半传输层截断/压缩/HTML 错误页）")},
        {"no status", healthy(QJsonObject{{"degraded", false}}), Status::unreachable("缺字段 status")},
        {"no code", {{"json", QJsonObject{{"data", okData}}}}, Status::unreachable("缺字段 code")},
        {"degraded with lastError",
         healthy(QJsonObject{{"status", "degraded"}, {"degraded", true},
                             {"database", QJsonObject{{"ready", false}, {"degraded", true}, {"lastError", "连接池耗尽"}}}}),
         Status::degraded("连接池耗尽")},
        {"degraded with an empty lastError",
         healthy(QJsonObject{{"status", "degraded"}, {"degraded", true},
                             {"database", QJsonObject{{"ready", false}, {"degraded", true}, {"lastError", ""}}}}),
         Status::degraded("")},
        {"degraded without lastError",
         healthy(QJsonObject{{"status", "degraded"}, {"degraded", true},
                             {"database", QJsonObject{{"ready", false}, {"degraded", true}}}}),
         Status::degraded("存储降级为内存模式")},
        {"degraded without database", healthy(QJsonObject{{"status", "x"}, {"degraded", true}}),
         Status::degraded("存储降级为内存模式")},
        {"database says degraded, data does not",
         healthy(QJsonObject{{"status", "ok"}, {"degraded", false},
                             {"database", QJsonObject{{"ready", true}, {"degraded", true}}}}),
         Status::healthy()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest evaluates the streamed message only on failure, so a second check, and a second
        // request, runs only when a case fails.
        EXPECT_EQ(check(c.rule), c.expected) << check(c.rule).message.toStdString();
    }
    // The first logged request belongs to the first case: the health check is sent with no
    // Authorization header.
    EXPECT_TRUE(fake.requests().first()["headers"].toObject().value("Authorization").isUndefined());
}

TEST_F(HealthTest, NoListenerHangAndTrickleEndUnreachableWithinTheTimeOut)
{
    const vtltest::RefusingTcpPort refusing;
    // Built with only a URL, so this monitor keeps the default timeout; the refused connection
    // gives the not-listening text.
    BackendHealthMonitor closed({QUrl(QStringLiteral("http://127.0.0.1:%1").arg(refusing.port()))});
    ChangeCount spy(&closed);
    closed.refresh();
    ASSERT_TRUE(vtltest::waitUntil([&] { return spy.count() > 0; }));
    EXPECT_EQ(closed.status(), Status::unreachable("网关没在监听（确认容器/进程已启动）"));

    // A scaled time-out: the verdict, not the clock, is what is checked.
    EXPECT_EQ(check({{"hang", true}}, std::chrono::milliseconds(800)), Status::unreachable("请求超时"));
    // A trickle keeps bytes coming but still ends in the timeout verdict within the wait, so
    // arriving data does not keep the check alive past the deadline.
    EXPECT_EQ(check({{"trickle", true}}, std::chrono::milliseconds(800)), Status::unreachable("请求超时"));
    // The Options defaults: a 6 s timeout and a 15 s interval.
    EXPECT_EQ(BackendHealthMonitor::Options{}.timeout, std::chrono::seconds(6));
    EXPECT_EQ(BackendHealthMonitor::Options{}.interval, std::chrono::seconds(15));
}

TEST_F(HealthTest, ABaseWithAPathAndStartingOnce)
{
    fake.answer(QStringLiteral("GET /gw/api/health"), healthy(QJsonObject{{"status", "ok"}, {"degraded", false}}));
    auto m = monitor(std::chrono::seconds(6), QStringLiteral("/gw"));
    ChangeCount spy(m.get());
    // The second start while the first check is under way adds no exchange: one exchange counted,
    // one request logged.
    m->start();
    m->start();
    EXPECT_EQ(vtltest::httpExchangesUnderWay(*m), 1);
    ASSERT_TRUE(vtltest::waitUntil([&] { return spy.count() > 0; }));
    EXPECT_EQ(m->status(), Status::healthy());
    // Every check sent has been answered, and the fake logs a request before it answers.
    ASSERT_TRUE(vtltest::waitUntil([&] { return vtltest::httpExchangesUnderWay(*m) == 0; }));
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests()[0]["path"].toString(), QStringLiteral("/gw/api/health"));
}

TEST_F(HealthTest, AnOlderCheckNeverReplacesANewerResult)
{
    // The first check is held until the second has answered, then answers healthy.
    const QTemporaryDir gates;
    // The gate is a file path; the held rule waits until the file exists.
    const QString secondAnswered = gates.filePath(QStringLiteral("second-answered"));
    QJsonObject held = healthy(QJsonObject{{"status", "ok"}, {"degraded", false}});
    // once marks the held rule for a single use, so the next request falls through to the 503
    // entry.
    held.insert("once", true);
    held.insert("wait_for", secondAnswered);
    // The route array answers in order: the first request gets the held healthy answer, the second
    // gets 503.
    fake.setRoutes({{"GET /api/health", QJsonArray{held, QJsonObject{{"status", 503}}}}});
    auto m = monitor(std::chrono::seconds(120));
    m->refresh();
    // Waiting until the first request has reached the fake fixes the order of the two checks
    // before the second refresh.
    ASSERT_TRUE(vtltest::waitUntil([&] { return fake.requests().size() == 1; }));
    m->refresh();
    ASSERT_TRUE(vtltest::waitUntil([&] { return m->status() == Status::unreachable("HTTP 503"); }));
    // The second check is over; the first still waits behind the gate.
    ASSERT_TRUE(vtltest::waitUntil([&] { return vtltest::httpExchangesUnderWay(*m) == 1; }));
    // Made after the 503 result is in, so it counts only what the late answer of the first check
    // causes.
    ChangeCount spy(m.get());
    // Creating the gate file releases the held healthy answer.
    vtltest::writeFile(secondAnswered, {});
    // The first check's answer has been handed to the monitor once its exchange is gone.
    ASSERT_TRUE(vtltest::waitUntil([&] { return vtltest::httpExchangesUnderWay(*m) == 0; }));
    // The late healthy answer is dropped: no status change, and the newer 503 verdict stays.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(m->status(), Status::unreachable("HTTP 503"));
}

}  // namespace
