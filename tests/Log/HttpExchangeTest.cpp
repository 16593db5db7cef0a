// The HTTP exchange against the gateway fake on loopback, used here as any hostile peer:
// bodies without end, redirects without end, answers that drip, callers that give up.
#include "../Backend/GatewayFake.h"

#include "Log/HttpExchange.h"
#include "support/GuiWatchdog.h"
#include "support/SilentNameServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using backendtest::GatewayFake;

namespace {

struct Outcome {
    std::optional<Http::Answer> answer;
    Http::Exchange exchange;
};

std::shared_ptr<Outcome> fetch(const QUrl& address, qint64 maxBytes, const QByteArray& method = "GET",
                               int maxRedirects = Http::kDefaultMaxRedirects, QObject* context = nullptr,
                               std::chrono::milliseconds timeout = std::chrono::seconds(120))
{
    auto outcome = std::make_shared<Outcome>();
    Http::Request request;
    request.url = address;
    request.method = method;
    if (method == "POST")
        request.body = "{}";
    request.maxBodyBytes = maxBytes;
    request.maxRedirects = maxRedirects;
    request.timeout = timeout;
    outcome->exchange = Http::send(std::move(request), context, [outcome](Http::Answer answer) { outcome->answer = std::move(answer); });
    return outcome;
}

bool finished(const std::shared_ptr<Outcome>& outcome)
{
    return vtltest::waitUntil([&] { return outcome->answer.has_value(); }, std::chrono::seconds(120));
}

TEST(HttpExchange, KeepsABodyUpToTheLimitAndCutsOffOneBeyondIt)
{
    GatewayFake fake;
    ASSERT_TRUE(fake.ok()) << fake.output().toStdString();
    constexpr qint64 kLimit = 300 * 1024;
    fake.setRoutes({{"GET /at-limit", QJsonArray{QJsonObject{{"body", QString(kLimit, u'a')}}}},
                    {"GET /beyond", QJsonArray{QJsonObject{{"body", QString(kLimit + 1, u'b')}}}},
                    {"GET /endless", QJsonArray{QJsonObject{{"endless", true}}}},
                    {"GET /endless-chunked", QJsonArray{QJsonObject{{"endless_chunked", true}}}}});
    const struct {
        const char* path;
        Http::Failure failure;
        qint64 bodyBytes;
    } cases[] = {{"/at-limit", Http::Failure::None, kLimit},
                 {"/beyond", Http::Failure::TooLarge, 0},
                 {"/endless", Http::Failure::TooLarge, 0},
                 {"/endless-chunked", Http::Failure::TooLarge, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto outcome = fetch(fake.base(QString::fromLatin1(c.path)), kLimit);
        ASSERT_TRUE(finished(outcome));
        EXPECT_EQ(outcome->answer->failure, c.failure);
        EXPECT_EQ(outcome->answer->body.size(), c.bodyBytes);
    }
}

// A body in chunks without end is cut off at the limit and its connection closed, whether
// the request carries a body or reaches it through a redirect, and while the caller's
// thread is held from the moment it sends until the peer has given up: the limit is kept
// where the body is read.
TEST(HttpExchange, AnEndlessChunkedBodyStopsAtTheLimitWhileTheCallersThreadIsHeld)
{
    GatewayFake fake;
    ASSERT_TRUE(fake.ok()) << fake.output().toStdString();
    constexpr qint64 kLimit = 1 << 20;
    const qint64 bound = kLimit + vtltest::inFlightBytesBound();
    const QJsonArray endless{QJsonObject{{"endless_chunked", true}, {"report_past", bound}}};
    const QJsonArray moved{QJsonObject{{"redirect", fake.base(QStringLiteral("/endless")).toString()}}};
    fake.setRoutes({{"GET /endless", endless}, {"POST /endless", endless}, {"GET /moved", moved}, {"POST /moved", moved}});
    const struct {
        const char* path;
        QByteArray method;
    } cases[] = {{"/endless", "GET"}, {"/endless", "POST"}, {"/moved", "GET"}, {"/moved", "POST"}};
    for (qsizetype i = 0; i < std::ssize(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].method) + " " + cases[i].path);
        const auto outcome = fetch(fake.base(QString::fromLatin1(cases[i].path)), kLimit, cases[i].method);
        // Blocks this thread, running no events, until the peer has gone past the bound or the client has gone.
        ASSERT_TRUE(fake.awaitOutput([i](const QString& output) { return vtltest::endlessBytesSent(output).size() > i; },
                                     std::chrono::seconds(120)));
        EXPECT_FALSE(fake.output().contains(QLatin1String("PAST"))) << fake.output().toStdString();
        EXPECT_LT(vtltest::endlessBytesSent(fake.output()).at(i), bound);
        ASSERT_TRUE(finished(outcome));
        EXPECT_EQ(outcome->answer->failure, Http::Failure::TooLarge);
    }
}

// A peer that sends without end as fast as loopback carries holds nothing up once cut
// off: the next exchange answers.
TEST(HttpExchange, AnEndlessBodyCutOffDoesNotHoldUpTheNextExchange)
{
    GatewayFake fake;
    ASSERT_TRUE(fake.ok()) << fake.output().toStdString();
    fake.setRoutes({{"GET /endless", QJsonArray{QJsonObject{{"endless", true}}}},
                    {"GET /small", QJsonArray{QJsonObject{{"body", QStringLiteral("ok")}}}}});
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const auto endless = fetch(fake.base(QStringLiteral("/endless")), 1 << 20);
        ASSERT_TRUE(finished(endless));
        EXPECT_EQ(endless->answer->failure, Http::Failure::TooLarge);
        const auto small = fetch(fake.base(QStringLiteral("/small")), 1 << 20);
        ASSERT_TRUE(finished(small));
        EXPECT_EQ(small->answer->body, QByteArray("ok"));
    }
}

// A peer that redirects to itself for ever: the exchange fails with too many redirects
// after the limit, one request per hop, while the caller's event loop keeps turning; once
// the peer is mended the same address answers.
TEST(HttpExchange, ARedirectLoopEndsAtTheLimitAndTheMendedPeerAnswers)
{
    GatewayFake fake;
    ASSERT_TRUE(fake.ok()) << fake.output().toStdString();
    const GuiWatchdog watchdog([] {});
    for (const QByteArray& method : {QByteArray("GET"), QByteArray("POST")}) {
        SCOPED_TRACE(method.toStdString());
        fake.clearRequests();
        const QString route = QString::fromLatin1(method) + QStringLiteral(" /loop");
        fake.setRoutes({{route, QJsonArray{QJsonObject{{"redirect", "/loop"}}}},
                        {"GET /loop", QJsonArray{QJsonObject{{"redirect", "/loop"}}}}});
        const auto looped = fetch(fake.base(QStringLiteral("/loop")), 1 << 20, method, 7);
        ASSERT_TRUE(finished(looped));
        EXPECT_EQ(looped->answer->failure, Http::Failure::TooManyRedirects);
        EXPECT_EQ(looped->answer->error, QNetworkReply::TooManyRedirectsError);
        EXPECT_EQ(looped->answer->status, 0);
        EXPECT_FALSE(looped->answer->errorText.isEmpty());
        EXPECT_EQ(fake.requestsFor(QStringLiteral("/loop")), 8);  // the request and seven redirects

        fake.setRoutes({{route, QJsonArray{QJsonObject{{"body", "mended"}}}}});
        const auto mended = fetch(fake.base(QStringLiteral("/loop")), 1 << 20, method, 7);
        ASSERT_TRUE(finished(mended));
        EXPECT_EQ(mended->answer->failure, Http::Failure::None);
        EXPECT_EQ(mended->answer->status, 200);
        EXPECT_EQ(mended->answer->body, QByteArray("mended"));
    }
    EXPECT_FALSE(watchdog.caughtBlock());
}

// A redirect is followed only as the request allows: not at all, or not where the
// request refuses it; then the 3xx answer is the answer.
TEST(HttpExchange, ARedirectNotFollowedIsTheAnswer)
{
    GatewayFake fake;
    ASSERT_TRUE(fake.ok()) << fake.output().toStdString();
    fake.setRoutes({{"GET /moved", QJsonArray{QJsonObject{{"redirect", "/there"}}}},
                    {"GET /there", QJsonArray{QJsonObject{{"body", "there"}}}}});
    const auto kept = fetch(fake.base(QStringLiteral("/moved")), 1 << 20, "GET", 0);
    ASSERT_TRUE(finished(kept));
    EXPECT_EQ(kept->answer->failure, Http::Failure::None);
    EXPECT_EQ(kept->answer->status, 302);

    auto refused = std::make_shared<Outcome>();
    Http::Request request;
    request.url = fake.base(QStringLiteral("/moved"));
    request.maxRedirects = Http::kDefaultMaxRedirects;
    request.redirectAllowed = [](const QUrl&, const QUrl& to) { return to.path() != QLatin1String("/there"); };
    refused->exchange = Http::send(request, nullptr, [refused](Http::Answer answer) { refused->answer = std::move(answer); });
    ASSERT_TRUE(finished(refused));
    EXPECT_EQ(refused->answer->status, 302);
    EXPECT_EQ(fake.requestsFor(QStringLiteral("/there")), 0);
}

// One deadline for the whole exchange: an answer that drips a byte a second ends there,
// with the connection closed.
TEST(HttpExchange, AnAnswerThatDripsEndsAtTheDeadline)
{
    GatewayFake fake;
    ASSERT_TRUE(fake.ok()) << fake.output().toStdString();
    fake.setRoutes({{"GET /drip", QJsonArray{QJsonObject{{"trickle", true}}}}});
    const auto outcome = fetch(fake.base(QStringLiteral("/drip")), 1 << 20, "GET", 0, nullptr, std::chrono::seconds(2));
    ASSERT_TRUE(finished(outcome));
    EXPECT_EQ(outcome->answer->failure, Http::Failure::TimedOut);
    EXPECT_EQ(outcome->answer->error, QNetworkReply::TimeoutError);
}

// abort() ends the exchange at once with its own answer; a caller whose context is gone
// gets no answer at all. Either way the connection is closed.
TEST(HttpExchange, AbortAndAGoneContextEndTheExchange)
{
    GatewayFake fake;
    ASSERT_TRUE(fake.ok()) << fake.output().toStdString();
    fake.setRoutes({{"GET /endless", QJsonArray{QJsonObject{{"endless_chunked", true}}}}});
    constexpr qint64 kPlenty = qint64(1) << 40;
    const auto waitForTheClientToGo = [&](qsizetype count) {
        return vtltest::waitUntil([&] { return vtltest::endlessBytesSent(fake.output()).size() >= count; },
                                  std::chrono::seconds(120));
    };

    const auto aborted = fetch(fake.base(QStringLiteral("/endless")), kPlenty);
    ASSERT_TRUE(vtltest::waitUntil([&] { return fake.requestsFor(QStringLiteral("/endless")) == 1; }));
    aborted->exchange.abort();
    ASSERT_TRUE(aborted->answer.has_value());
    EXPECT_EQ(aborted->answer->failure, Http::Failure::Aborted);
    EXPECT_EQ(aborted->answer->error, QNetworkReply::OperationCanceledError);
    EXPECT_FALSE(aborted->exchange.isRunning());
    EXPECT_TRUE(waitForTheClientToGo(1));

    auto context = std::make_unique<QObject>();
    const auto orphaned = fetch(fake.base(QStringLiteral("/endless")), kPlenty, "GET", 0, context.get());
    ASSERT_TRUE(vtltest::waitUntil([&] { return fake.requestsFor(QStringLiteral("/endless")) == 2; }));
    context.reset();
    EXPECT_TRUE(waitForTheClientToGo(2));
    QCoreApplication::processEvents();
    EXPECT_FALSE(orphaned->answer.has_value());
}

TEST(HttpExchange, ARefusedConnectionIsReportedInQtsTerms)
{
    const vtltest::RefusingTcpPort refusing;
    const auto outcome = fetch(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(refusing.port())), 1 << 20);
    ASSERT_TRUE(finished(outcome));
    EXPECT_EQ(outcome->answer->failure, Http::Failure::Transport);
    EXPECT_EQ(outcome->answer->error, QNetworkReply::ConnectionRefusedError);
    EXPECT_EQ(outcome->answer->status, 0);
}

// A name lookup that never answers holds up nothing but its own exchange: one ends at its
// deadline, by abort() or with its context while its lookup still hangs, and the next
// exchange answers at once, while another lookup goes on hanging all the while.
TEST(HttpExchange, AHangingNameLookupHoldsUpNothingButItsOwnExchange)
{
    vtltest::SilentNameServer nameServer;
    QString why;
    // Before anything here starts a thread that looks names up (the worker among them).
    ASSERT_TRUE(nameServer.divertLookups(&why)) << why.toStdString();
    GatewayFake fake;
    ASSERT_TRUE(fake.ok()) << fake.output().toStdString();
    fake.setRoutes({{"GET /small", QJsonArray{QJsonObject{{"body", QStringLiteral("ok")}}}}});
    const auto silent = [](const char* host) { return QUrl(QStringLiteral("http://%1:18080/health").arg(QLatin1String(host))); };
    const auto hangsAt = [&](const char* host) {
        return vtltest::waitUntil([&] { return nameServer.hasQueryFor(host); }, std::chrono::seconds(120));
    };

    const auto lingering = fetch(silent("lingering.example.lan"), 1 << 20, "GET", 0, nullptr, std::chrono::minutes(10));
    ASSERT_TRUE(hangsAt("lingering.example.lan")) << "the lookup never reached the silent server";

    enum class End { Deadline, Abort, ContextGone };
    const struct {
        const char* host;
        End end;
    } cases[] = {{"deadline.example.lan", End::Deadline}, {"abort.example.lan", End::Abort}, {"gone.example.lan", End::ContextGone}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        auto context = std::make_unique<QObject>();
        const auto timeout = c.end == End::Deadline ? std::chrono::milliseconds(1500) : std::chrono::minutes(10);
        const auto ended = fetch(silent(c.host), 1 << 20, "GET", 0, context.get(), timeout);
        // (The deadline may pass before a loaded machine even starts the lookup.)
        if (c.end != End::Deadline) {
            ASSERT_TRUE(hangsAt(c.host));
        }
        switch (c.end) {
        case End::Deadline:
            ASSERT_TRUE(finished(ended));
            EXPECT_EQ(ended->answer->failure, Http::Failure::TimedOut);
            EXPECT_EQ(ended->answer->error, QNetworkReply::TimeoutError);
            break;
        case End::Abort:
            ended->exchange.abort();
            EXPECT_EQ(ended->answer->failure, Http::Failure::Aborted);
            break;
        case End::ContextGone: context.reset(); break;
        }
        // The worker let the lookup go: the next exchange is carried out at once.
        const auto next = fetch(fake.base(QStringLiteral("/small")), 1 << 20);
        ASSERT_TRUE(finished(next));
        EXPECT_EQ(next->answer->body, QByteArray("ok"));
        EXPECT_TRUE(lingering->exchange.isRunning());
    }
}

}  // namespace
