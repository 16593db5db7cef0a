#include "../Backend/GatewayFake.h"

#include "Log/ReplyBody.h"
#include "support/TestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <memory>

using backendtest::GatewayFake;

namespace {

struct Fetched {
    bool finished = false;
    bool tooLarge = false;
    QByteArray body;
};

// Sends one GET through `manager` and gathers its body under `maxBytes`.
std::shared_ptr<Fetched> fetch(QNetworkAccessManager& manager, const QUrl& address, qint64 maxBytes)
{
    auto fetched = std::make_shared<Fetched>();
    QNetworkReply* reply = manager.get(QNetworkRequest(address));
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
