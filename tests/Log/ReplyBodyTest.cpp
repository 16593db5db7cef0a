#include "../Backend/GatewayFake.h"

#include "Log/ReplyBody.h"
#include "support/TestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using backendtest::GatewayFake;

namespace {

struct Fetched {
    QPointer<QNetworkReply> reply;
    bool finished = false;
    bool tooLarge = false;
    QByteArray body;
};

// Sends one GET (or a POST with `upload`) through `manager` and gathers its body under `maxBytes`.
std::shared_ptr<Fetched> fetch(QNetworkAccessManager& manager, const QUrl& address, qint64 maxBytes,
                               const std::optional<QByteArray>& upload = std::nullopt)
{
    auto fetched = std::make_shared<Fetched>();
    const QNetworkRequest request(address);
    QNetworkReply* reply = upload ? manager.post(request, *upload) : manager.get(request);
    fetched->reply = reply;
    const std::shared_ptr<ReplyBody> body = ReplyBody::gather(reply, maxBytes);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, fetched] {
        fetched->finished = true;
        fetched->tooLarge = body->tooLarge();
        fetched->body = body->take(reply);
        reply->deleteLater();
    });
    return fetched;
}

TEST(ReplyBody, KeepsABodyUpToTheLimitAndCutsOffOneBeyondIt)
{
    GatewayFake fake;
    ASSERT_TRUE(fake.ok()) << fake.output().toStdString();
    constexpr qint64 kLimit = 300 * 1024;  // more than one read buffer
    fake.setRoutes({{"GET /at-limit", QJsonArray{QJsonObject{{"body", QString(kLimit, u'a')}}}},
                    {"GET /beyond", QJsonArray{QJsonObject{{"body", QString(kLimit + 1, u'b')}}}},
                    {"GET /endless", QJsonArray{QJsonObject{{"endless", true}}}}});
    struct Case {
        const char* path;
        bool tooLarge;
        qint64 bodyBytes;
    };
    const Case cases[] = {{"/at-limit", false, kLimit}, {"/beyond", true, 0}, {"/endless", true, 0}};
    QNetworkAccessManager manager;
    for (const Case& c : cases) {
        const auto fetched = fetch(manager, fake.base(QString::fromLatin1(c.path)), kLimit);
        ASSERT_TRUE(vtltest::waitUntil([&] { return fetched->finished; }, std::chrono::seconds(60))) << c.path;
        EXPECT_EQ(fetched->tooLarge, c.tooLarge) << c.path;
        EXPECT_EQ(fetched->body.size(), c.bodyBytes) << c.path;
    }
}

// A body in chunks without end is cut off at the limit and its connection closed, however
// Qt starts the request: at once (a GET), a turn later (anything with a body), or anew
// after a redirect it follows.
TEST(ReplyBody, AnEndlessChunkedBodyStopsAtTheLimitHoweverTheRequestStarts)
{
    GatewayFake fake;
    ASSERT_TRUE(fake.ok()) << fake.output().toStdString();
    const QJsonArray endless{QJsonObject{{"endless_chunked", true}}};
    const QJsonObject moved{{"redirect", fake.base(QStringLiteral("/endless")).toString()}};
    fake.setRoutes({{"GET /endless", endless}, {"POST /endless", endless}, {"GET /moved", QJsonArray{moved}}});
    constexpr qint64 kLimit = 1 << 20;
    const struct {
        const char* path;
        std::optional<QByteArray> upload;
    } cases[] = {{"/endless", std::nullopt}, {"/endless", QByteArray("{}")}, {"/moved", std::nullopt}};
    QNetworkAccessManager manager;
    for (qsizetype i = 0; i < std::ssize(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].path) + (cases[i].upload ? " with a body" : ""));
        const auto fetched = fetch(manager, fake.base(QString::fromLatin1(cases[i].path)), kLimit, cases[i].upload);
        ASSERT_TRUE(vtltest::waitUntil([&] { return fetched->finished; }, std::chrono::seconds(60)));
        EXPECT_TRUE(fetched->tooLarge);
        ASSERT_TRUE(vtltest::waitUntil([&] { return vtltest::endlessBytesSent(fake.output()).size() > i; },
                                       std::chrono::seconds(60)))
            << "the connection stayed open";
        EXPECT_LT(vtltest::endlessBytesSent(fake.output()).at(i), kLimit + vtltest::inFlightBytesBound());
    }
}

// The size limit reaches Qt's HTTP thread with the request itself, not some turns of the
// GUI thread later: with that thread held right after Qt hands a redirect over, the reader
// still stops at its buffer and the peer stalls well short of what the limit and the
// kernel's buffers let through. (A first request with a body cannot show it: its upload
// goes through the GUI thread.)
TEST(ReplyBody, AnEndlessChunkedBodyStopsAtTheLimitWhileTheGuiThreadIsHeld)
{
    GatewayFake fake;
    ASSERT_TRUE(fake.ok()) << fake.output().toStdString();
    constexpr qint64 kLimit = 1 << 20;
    const qint64 bound = kLimit + vtltest::inFlightBytesBound();
    const QJsonObject moved{{"redirect", fake.base(QStringLiteral("/endless")).toString()}};
    fake.setRoutes({{"GET /endless", QJsonArray{QJsonObject{{"endless_chunked", true}, {"report_past", bound}}}},
                    {"GET /moved", QJsonArray{moved}},
                    {"POST /moved", QJsonArray{moved}}});
    const auto verdicts = [](const QString& output) {
        QStringList words;
        for (const QString& line : output.split(u'\n')) {
            if (line.startsWith(QLatin1String("PAST ")) || line.startsWith(QLatin1String("STALLED ")))
                words << line.section(u' ', 0, 0);
        }
        return words;
    };
    const std::optional<QByteArray> uploads[] = {std::nullopt, QByteArray("{}")};
    QNetworkAccessManager manager;
    for (qsizetype i = 0; i < std::ssize(uploads); ++i) {
        SCOPED_TRACE(uploads[i] ? "a post redirected" : "a get redirected");
        const auto fetched = fetch(manager, fake.base(QStringLiteral("/moved")), kLimit, uploads[i]);
        // Queued behind Qt's own queued hand-over of the redirect, so it runs right after it.
        const auto hold = [&fake, &verdicts, i] {
            EXPECT_TRUE(fake.awaitOutput([&](const QString& output) { return verdicts(output).size() > i; },
                                         std::chrono::seconds(120)));
        };
        QObject::connect(fetched->reply, &QNetworkReply::redirected, fetched->reply,
                         [reply = fetched->reply, hold] { QMetaObject::invokeMethod(reply, hold, Qt::QueuedConnection); });
        ASSERT_TRUE(vtltest::waitUntil([&] { return fetched->finished; }, std::chrono::seconds(120)));
        ASSERT_GT(verdicts(fake.output()).size(), i);
        EXPECT_EQ(verdicts(fake.output()).at(i).toStdString(), "STALLED");
        EXPECT_TRUE(fetched->tooLarge);
        ASSERT_TRUE(vtltest::waitUntil([&] { return vtltest::endlessBytesSent(fake.output()).size() > i; },
                                       std::chrono::seconds(60)))
            << "the connection stayed open";
        EXPECT_LT(vtltest::endlessBytesSent(fake.output()).at(i), bound);
        EXPECT_EQ(fake.requestsFor(QStringLiteral("/moved")), i + 1);  // each request sent once
        EXPECT_EQ(fake.requestsFor(QStringLiteral("/endless")), i + 1);
    }
}

// A peer that sends without end as fast as loopback carries must not keep the manager's
// HTTP thread reading after the cut-off: the next request of the same manager answers.
TEST(ReplyBody, AnEndlessBodyCutOffDoesNotHoldUpTheNextRequest)
{
    GatewayFake fake;
    ASSERT_TRUE(fake.ok()) << fake.output().toStdString();
    fake.setRoutes({{"GET /endless", QJsonArray{QJsonObject{{"endless", true}}}},
                    {"GET /small", QJsonArray{QJsonObject{{"body", QStringLiteral("ok")}}}}});
    QNetworkAccessManager manager;
    for (int round = 0; round < 10; ++round) {
        const auto endless = fetch(manager, fake.base(QStringLiteral("/endless")), 1 << 20);
        ASSERT_TRUE(vtltest::waitUntil([&] { return endless->finished; }, std::chrono::seconds(60))) << round;
        EXPECT_TRUE(endless->tooLarge);
        const auto small = fetch(manager, fake.base(QStringLiteral("/small")), 1 << 20);
        ASSERT_TRUE(vtltest::waitUntil([&] { return small->finished; }, std::chrono::seconds(60))) << round;
        EXPECT_EQ(small->body, QByteArray("ok")) << round;
    }
}

}  // namespace
