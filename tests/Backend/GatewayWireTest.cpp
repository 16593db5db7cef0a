/*
 * Tests the GatewayWire helpers directly, with literal inputs and no network. They cover how
 * errors are worded and how a status code and body become a GatewayError. They also cover the
 * diagnostic text for bodies that fail to decode and how the code/message/data envelope decodes
 * into typed lists. The rest check the cutting of long texts, parsing of the base address and path
 * joining, and frame URLs that carry the session token only to the gateway's own origin.
 */
#include "Backend/GatewayWire.h"
#include "Core/TextTrim.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using namespace GatewayWire;

TEST(GatewayWire, ErrorDescriptions)
{
    // A detail text follows the prefix after a full-width colon; an http error with an empty text
    // shows the status alone.
    EXPECT_EQ(GatewayError::unreachable(QStringLiteral("请求超时")).description(), QStringLiteral("连不上网关：请求超时"));
    EXPECT_EQ(GatewayError::http(500, QStringLiteral("炸了")).description(), QStringLiteral("网关返回 500：炸了"));
    EXPECT_EQ(GatewayError::http(502, {}).description(), QStringLiteral("网关返回 502"));
    EXPECT_EQ(GatewayError::badPayload(QStringLiteral("x")).description(), QStringLiteral("网关返回的数据看不懂：x"));
    EXPECT_EQ(GatewayError::unauthorized().description(), QStringLiteral("登录已过期，请重新登录网关"));
}

TEST(GatewayWire, CheckStatus)
{
    // No error is expected for status 0 or for 2xx, whatever the body is, even when it is not
    // JSON.
    EXPECT_FALSE(checkStatus(0, {}));
    EXPECT_FALSE(checkStatus(200, "junk"));
    EXPECT_FALSE(checkStatus(204, {}));
    // 401 always maps to unauthorized, and the body's message is ignored.
    EXPECT_EQ(*checkStatus(401, R"({"message":"m"})"), GatewayError::unauthorized());
    EXPECT_EQ(*checkStatus(500, R"({"code":1,"message":"坏了"})"), GatewayError::http(500, QStringLiteral("坏了")));
    // The message is taken only when it is a string inside a JSON object; a number or an HTML body
    // leaves the text empty.
    EXPECT_EQ(*checkStatus(500, R"({"message":42})"), GatewayError::http(500, {}));
    EXPECT_EQ(*checkStatus(404, "<html>"), GatewayError::http(404, {}));
    // A redirect status counts as a failure, not as success.
    EXPECT_EQ(*checkStatus(302, {}), GatewayError::http(302, {}));
}

TEST(GatewayWire, DecodeFailureTexts)
{
    // Only the kind matters for these texts; the path and the missing key are left empty.
    const DecodeError corrupt{DecodeError::Kind::DataCorrupted, {}, {}};
    const QString reason = QStringLiteral("字节不是合法 JSON（多半传输层截断/压缩/HTML 错误页）");

    // 300 bytes of HTML: the head shows line feeds as \n, the tail is the last 40 bytes.
    QByteArray html = "<html>\n<head><title>502</title></head>\n<body>";
    // The opening markup is 45 bytes; padding to 286 lets the 14-byte closing tags end exactly at
    // 300.
    while (html.size() < 300 - 14)
        html += "x";
    html += "</body></html>";
    ASSERT_EQ(html.size(), 300);
    // Both line feeds, at bytes 6 and 38, fall inside the 120-byte head, so both come out escaped.
    QString head = QString::fromUtf8(html.left(120));
    head.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    EXPECT_EQ(describeDecodeFailure(html, corrupt), QStringLiteral("共 300 字节；") + reason + QStringLiteral("；开头=⟨") +
                                                         head + QStringLiteral("⟩；结尾=⟨") +
                                                         QString::fromUtf8(html.right(40)) + QStringLiteral("⟩"));

    // A body of exactly 120 bytes fits wholly in the head, so the tail is empty. At 121 bytes the
    // tail appears as the last 40 bytes, even though it overlaps the head.
    const QByteArray exact(120, 'a');
    EXPECT_TRUE(describeDecodeFailure(exact, corrupt).endsWith(QStringLiteral("结尾=⟨⟩")));
    const QByteArray longer = QByteArray(80, 'a') + QByteArray(41, 'b');
    EXPECT_TRUE(describeDecodeFailure(longer, corrupt).endsWith(QStringLiteral("结尾=⟨") + QString(40, 'b') + "⟩"));

    // A three-byte character cut at byte 120: the head is hexadecimal.
    const QByteArray cut = QByteArray(119, 'a') + QStringLiteral("中").toUtf8();
    // The body is 119 bytes of 'a' plus 3 bytes, so byte 120 is e4, the first byte of the
    // character. That head is not valid UTF-8 and is printed as space-separated hex.
    const QString cutText = describeDecodeFailure(cut, corrupt);
    EXPECT_TRUE(cutText.contains(QStringLiteral("开头=⟨61 61 61"))) << cutText.toStdString();
    EXPECT_TRUE(cutText.contains(QStringLiteral("61 e4⟩"))) << cutText.toStdString();
    // A tail that starts inside a character is shown as "…"; a low control byte turns the head to hex.
    const QByteArray tailCut = QByteArray(100, 'a') + QStringLiteral("中文字符号").toUtf8() + QByteArray(26, 'z');
    // The body is 100 + 15 + 26 = 141 bytes, so the last 40 start at offset 101, the second byte
    // of the first character.
    EXPECT_TRUE(describeDecodeFailure(tailCut, corrupt).endsWith(QStringLiteral("结尾=⟨…⟩")));
    EXPECT_TRUE(describeDecodeFailure(QByteArray("a\x01", 2), corrupt).contains(QStringLiteral("开头=⟨61 01⟩")));
    // Tab and carriage return stay as literal text; only line feeds are escaped.
    EXPECT_TRUE(describeDecodeFailure(QByteArray("a\tb\r"), corrupt).contains(QStringLiteral("开头=⟨a\tb\r⟩")));

    // The path segments are joined with dots after a prefix chosen by the kind.
    EXPECT_EQ(decodeReason({DecodeError::Kind::TypeMismatch, {"data", "items", "Index 0", "id"}, {}}),
              QStringLiteral("字段类型不符 data.items.Index 0.id"));
    EXPECT_EQ(decodeReason({DecodeError::Kind::ValueMissing, {"code"}, {}}), QStringLiteral("字段为 null code"));
    // For a missing key, the key is shown and the path "data" is not.
    EXPECT_EQ(decodeReason({DecodeError::Kind::KeyMissing, {"data"}, QStringLiteral("code")}),
              QStringLiteral("缺字段 code"));
    // An empty path still leaves the space after the prefix.
    EXPECT_EQ(decodeReason({DecodeError::Kind::TypeMismatch, {}, {}}), QStringLiteral("字段类型不符 "));
}

TEST(GatewayWire, Envelope)
{
    const auto decodeCameras = [](const QByteArray& body) {
        // Adapts GatewayCamera::decode to the element-decoder shape, which takes the object and
        // its path.
        return decodeListEnvelope<GatewayCamera>(body, [](const QJsonObject& o, QStringList p) {
            return GatewayCamera::decode(o, std::move(p));
        });
    };
    // Code 7 still decodes as success, because the envelope decoder does not judge the code.
    // Missing fields get defaults: a placeholder name and id 0.
    const auto cams = decodeCameras(R"({"code":7,"message":"m","data":[{"id":3},{"name":"门口","status":"offline"}]})");
    ASSERT_TRUE(cams.ok());
    EXPECT_EQ(cams.value().code, 7);
    ASSERT_EQ(cams.value().data->size(), 2);
    EXPECT_EQ(cams.value().data->at(0).name, QStringLiteral("未知设备"));
    EXPECT_EQ(cams.value().data->at(1).id, 0);
    EXPECT_EQ(cams.value().data->at(1).status, QStringLiteral("offline"));
    // A null data decodes as an absent list, not as an error.
    EXPECT_FALSE(decodeCameras(R"({"code":0,"data":null})").value().data.has_value());
    // The code field is required: missing, null and string values give three different failures.
    EXPECT_EQ(decodeCameras(R"({"data":[]})").error().kind, DecodeError::Kind::KeyMissing);
    EXPECT_EQ(decodeCameras(R"({"code":null})").error().kind, DecodeError::Kind::ValueMissing);
    EXPECT_EQ(decodeCameras(R"({"code":"0"})").error().path, QStringList{"code"});
    // The failure path goes down through data, the array index and the field.
    EXPECT_EQ(decodeCameras(R"({"code":0,"data":[{"id":"3"}]})").error().path, (QStringList{"data", "Index 0", "id"}));
    EXPECT_EQ(decodeCameras(R"({"code":0,"message":5})").error().path, QStringList{"message"});
}

// Oversized texts a gateway sends are cut to kMaxProseTextChars where they are read; the
// login token, never shown, arrives whole however long it is.
TEST(GatewayWire, OversizedTextsAreCutButTheTokenStaysWhole)
{
    // Going 100 characters over the limit makes any cut visible as a length difference.
    const QString huge(kMaxProseTextChars + 100, u'x');
    const QString cut = huge.left(kMaxProseTextChars);
    const QJsonObject login{{"token", huge}, {"user", QJsonObject{{"username", huge}}}};
    const Decoded<LoginData> read = LoginData::decode(login, {});
    ASSERT_TRUE(read.ok());
    // The token is compared against the full input, so any cut would fail here.
    EXPECT_EQ(read.value().token, huge);
    EXPECT_EQ(read.value().username, cut);

    const Decoded<GatewayCamera> camera = GatewayCamera::decode(QJsonObject{{"id", 1}, {"name", huge}, {"status", "online"}}, {});
    ASSERT_TRUE(camera.ok());
    EXPECT_EQ(camera.value().name, cut);
    EXPECT_EQ(camera.value().status, QStringLiteral("online"));

    const QByteArray failure = QJsonDocument(QJsonObject{{"code", 1}, {"message", huge}}).toJson();
    // The message text read from an error body is cut to the same limit.
    EXPECT_EQ(*checkStatus(500, failure), GatewayError::http(500, cut));
}

TEST(GatewayWire, BaseAddress)
{
    EXPECT_EQ(baseURLFrom(std::nullopt), defaultBaseURL());
    EXPECT_EQ(defaultBaseURL().port(), 8080);
    // Strings with no scheme, no host or nothing at all fall back to the default address.
    for (const char* bad : {"", "not a url", "127.0.0.1:9000", "http://", "://x"})
        EXPECT_EQ(baseURLFrom(QString::fromUtf8(bad)), defaultBaseURL()) << bad;
    EXPECT_EQ(baseURLFrom(QStringLiteral("http://gw.local:9000/gw")), QUrl(QStringLiteral("http://gw.local:9000/gw")));
    // In all three cases exactly one slash separates the base path from the appended path, whether
    // the base ends in a path, a slash or nothing.
    EXPECT_EQ(appendPath(QUrl(QStringLiteral("http://h:1/gw")), QStringLiteral("api/health")).toString(),
              QStringLiteral("http://h:1/gw/api/health"));
    EXPECT_EQ(appendPath(QUrl(QStringLiteral("http://h:1/")), QStringLiteral("api/health")).toString(),
              QStringLiteral("http://h:1/api/health"));
    EXPECT_EQ(appendPath(QUrl(QStringLiteral("http://h:1")), QStringLiteral("api/health")).toString(),
              QStringLiteral("http://h:1/api/health"));
}

TEST(GatewayWire, FrameURL)
{
    const QUrl base(QStringLiteral("http://127.0.0.1:8080/"));
    const std::optional<QString> token = QStringLiteral("tok.EN-1");
    struct Case {
        const char* path;
        std::optional<QString> token;
        std::optional<QString> expected;
    };
    // Each row gives a path, the token to attach, and the expected fully encoded URL, or none when
    // frameURL should refuse. The token is appended after any existing query items. An existing
    // lowercase "token" is kept and no second one is added. "Token" in another case is treated as
    // a different name.
    const Case cases[] = {
        {"", token, std::nullopt},
        {"snap/1.jpg", token, QStringLiteral("http://127.0.0.1:8080/snap/1.jpg?token=tok.EN-1")},
        {"/snap/1.jpg", token, QStringLiteral("http://127.0.0.1:8080/snap/1.jpg?token=tok.EN-1")},
        {"/snap/1.jpg", std::nullopt, QStringLiteral("http://127.0.0.1:8080/snap/1.jpg")},
        {"/snap/1.jpg?w=2", token, QStringLiteral("http://127.0.0.1:8080/snap/1.jpg?w=2&token=tok.EN-1")},
        {"/snap/1.jpg?token=old", token, QStringLiteral("http://127.0.0.1:8080/snap/1.jpg?token=old")},
        {"/snap/1.jpg?Token=x", token, QStringLiteral("http://127.0.0.1:8080/snap/1.jpg?Token=x&token=tok.EN-1")},
        // The same origin by another loopback name still gets the token.
        {"http://localhost:8080/s.jpg", token, QStringLiteral("http://localhost:8080/s.jpg?token=tok.EN-1")},
        // Other origins never see the session token.
        {"http://127.0.0.1:9999/s.jpg", token, QStringLiteral("http://127.0.0.1:9999/s.jpg")},
        {"https://127.0.0.1:8080/s.jpg", token, QStringLiteral("https://127.0.0.1:8080/s.jpg")},
        {"http://cdn.example.com/s.jpg", token, QStringLiteral("http://cdn.example.com/s.jpg")},
        {"file:///etc/passwd", token, std::nullopt},
        {"ftp://127.0.0.1:8080/s.jpg", token, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = frameURL(base, QString::fromUtf8(c.path), c.token);
        // Presence is asserted first, so *c.expected is only read when both sides hold a value.
        ASSERT_EQ(url.has_value(), c.expected.has_value()) << c.path;
        if (url) {
            // FullyEncoded makes the comparison against the encoded query text.
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), *c.expected) << c.path;
        }
    }
    // A base with a path keeps it in front of relative paths.
    EXPECT_EQ(frameURL(QUrl(QStringLiteral("http://127.0.0.1:8080/gw")), QStringLiteral("s.jpg"), std::nullopt)->toString(),
              QStringLiteral("http://127.0.0.1:8080/gw/s.jpg"));
}

}  // namespace
