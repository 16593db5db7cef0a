#include "../../Backend/GatewayFake.h"

#include "UI/Media/ThumbLoader.h"
#include "support/LogProbe.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using backendtest::GatewayFake;

namespace {

// A 1920x1080 JPEG made by the ffmpeg tool, as hex for the fake.
QString jpegHex()
{
    static const QString hex =
        QString::fromLatin1(vtltest::ffmpegPicture(QStringLiteral("testsrc2=size=1920x1080")).toHex());
    return hex;
}

TEST(ThumbLoader, FetchesOncePerAddressAndKeepsPicturesSmall)
{
    GatewayFake fake;
    ASSERT_TRUE(fake.ok()) << fake.output().toStdString();
    ASSERT_FALSE(jpegHex().isEmpty());
    fake.setRoutes({{"GET /snap/a.jpg", QJsonArray{QJsonObject{{"body_hex", jpegHex()}, {"content_type", "image/jpeg"}}}},
                    {"GET /snap/missing.jpg", QJsonArray{QJsonObject{{"status", 404}, {"body", "no"}}}},
                    {"GET /snap/page.jpg",
                     QJsonArray{QJsonObject{{"body", QString(512, u'x')}, {"content_type", "text/html"}}}},
                    {"GET /snap/endless.jpg", QJsonArray{QJsonObject{{"endless", true}}}},
                    {"GET /snap/loop.jpg", QJsonArray{QJsonObject{{"redirect", "/snap/loop.jpg"}}}}});
    ThumbLoader loader;
    const uitest::LogProbe log(QStringLiteral("缩略图"));
    const QUrl address = fake.base(QStringLiteral("/snap/a.jpg?token=secret-one"));
    const QString key = address.toString(QUrl::FullyEncoded);
    EXPECT_FALSE(loader.cached(key));

    // Two quick loads of a new address: one request, the second load finds it under way.
    loader.load(address);
    loader.load(address);
    EXPECT_EQ(vtltest::httpExchangesUnderWay(loader), 1);
    ASSERT_TRUE(vtltest::waitUntil([&] { return loader.cached(key).has_value(); }));
    ASSERT_TRUE(vtltest::waitUntil([&] { return vtltest::httpExchangesUnderWay(loader) == 0; }));
    EXPECT_EQ(fake.requestsFor("/snap/a.jpg"), 1);
    const QImage image = *loader.cached(key);
    EXPECT_LE(image.width(), ThumbLoader::kLargestDrawn.width());
    EXPECT_LE(image.height(), ThumbLoader::kLargestDrawn.height());
    EXPECT_EQ(image.width() * 1080, image.height() * 1920);

    // Loaded: no new request. A new token is a new address.
    loader.load(address);
    loader.load(fake.base(QStringLiteral("/snap/a.jpg?token=secret-two")));
    // Every request sent has reached the fake once its answer is in.
    ASSERT_TRUE(vtltest::waitUntil([&] { return vtltest::httpExchangesUnderWay(loader) == 0; }));
    EXPECT_EQ(fake.requestsFor("/snap/a.jpg"), 2);

    struct Failure {
        const char* path;
        QString message;
    };
    const vtltest::RefusingTcpPort refusing;
    const quint16 closed = refusing.port();
    const Failure failures[] = {
        {"/snap/missing.jpg", QStringLiteral("取图失败 HTTP 404：/snap/missing.jpg")},
        {"/snap/page.jpg", QStringLiteral("响应不是可解码图片（512 字节)：/snap/page.jpg")},
        {"/snap/endless.jpg", QStringLiteral("取图出错：响应超过 16 MB path=/snap/endless.jpg")},
        {"/snap/loop.jpg", QStringLiteral("取图出错：") + QCoreApplication::translate("QHttp", "Too many redirects") +
                               QStringLiteral(" path=/snap/loop.jpg")},
    };
    for (const Failure& f : failures) {
        const QUrl url = fake.base(QString::fromLatin1(f.path) + QStringLiteral("?token=secret-one"));
        loader.load(url);
        ASSERT_TRUE(vtltest::waitUntil([&] { return loader.hasFailed(url.toString(QUrl::FullyEncoded)); },
                                       std::chrono::seconds(60)))
            << f.path;
        EXPECT_TRUE(log.contains(f.message)) << log.messages().join('\n').toStdString();
        // A failed address is never fetched again.
        const int before = fake.requestsFor(QString::fromLatin1(f.path));
        loader.load(url);
        // A fetch started anyway has reached the fake once its answer is in.
        ASSERT_TRUE(vtltest::waitUntil([&] { return vtltest::httpExchangesUnderWay(loader) == 0; }));
        EXPECT_EQ(fake.requestsFor(QString::fromLatin1(f.path)), before) << f.path;
    }
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/snap/r.jpg?token=secret-one").arg(closed));
    loader.load(refused);
    ASSERT_TRUE(vtltest::waitUntil([&] { return loader.hasFailed(refused.toString(QUrl::FullyEncoded)); }));
    const QStringList lines = log.messages();
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.startsWith(QStringLiteral("取图出错：")) && line.endsWith(QStringLiteral(" path=/snap/r.jpg"));
    })) << lines.join('\n').toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();
}

// A peer that drips its answer a byte a second holds a fetch no longer than its deadline,
// and the picture is not asked for again while that fetch is under way.
TEST(ThumbLoader, ADrippingAnswerEndsAtTheDeadlineAndIsAskedForOnce)
{
    GatewayFake fake;
    ASSERT_TRUE(fake.ok()) << fake.output().toStdString();
    fake.setRoutes({{"GET /snap/drip.jpg", QJsonArray{QJsonObject{{"trickle", true}}}}});
    ThumbLoader loader(std::chrono::seconds(2));
    const uitest::LogProbe log(QStringLiteral("缩略图"));
    const QUrl address = fake.base(QStringLiteral("/snap/drip.jpg?token=secret-one"));
    loader.load(address);
    ASSERT_TRUE(vtltest::waitUntil([&] { return fake.requestsFor("/snap/drip.jpg") == 1; }));
    for (int i = 0; i < 5; ++i)
        loader.load(address);  // rows scrolling out and back in while the picture drips
    ASSERT_TRUE(vtltest::waitUntil([&] { return loader.hasFailed(address.toString(QUrl::FullyEncoded)); },
                                   std::chrono::seconds(60)));
    EXPECT_EQ(fake.requestsFor("/snap/drip.jpg"), 1);
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("取图出错：") +
                                          QCoreApplication::translate("QAbstractSocket", "Socket operation timed out") +
                                          QStringLiteral(" path=/snap/drip.jpg")});
    EXPECT_EQ(ThumbLoader::kDeadline, std::chrono::seconds(60));
}

}  // namespace
