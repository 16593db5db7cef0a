/*
 * Checks the camera device record. fromJson defaults or replaces each missing or mistyped key and
 * rejects non-objects. toJson leaves out the password while everything else round-trips. Equality,
 * hashing and the connection key include the password. Further tests cover the display-name
 * fallback and the sub-stream address derived from vendor-style main-stream paths.
 */
#include "Core/CameraDevice.h"

#include "Core/ReferenceTime.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonObject parseObject(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(CameraDeviceJson, MissingKeysTakeTheirDefaults)
{
    // createdAt is only bounded, with a second's slack on each side of two clock readings, because
    // a missing key leaves it at the time of parsing.
    const double before = ReferenceTime::now();
    const auto device = CameraDevice::fromJson(parseObject(
        R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","rtspURL":"rtsp://10.0.0.5/stream1"})"));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->id, QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF")));
    EXPECT_EQ(device->rtspURL, QStringLiteral("rtsp://10.0.0.5/stream1"));
    EXPECT_EQ(device->protocolType, CameraDevice::ProtocolType::Rtsp);
    EXPECT_TRUE(device->enabled);
    EXPECT_FALSE(device->ptzSupported);
    EXPECT_TRUE(device->name.isEmpty() && device->onvifURL.isEmpty() && device->password.isEmpty());
    EXPECT_GE(device->createdAt, before - 1);
    EXPECT_LE(device->createdAt, ReferenceTime::now() + 1);
}

TEST(CameraDeviceJson, WrongTypesFallBackPerKey)
{
    // Only the exact lowercase "onvif" selects ONVIF; any other string, a number or another type
    // leaves RTSP. Non-boolean enabled and ptzSupported fall back to true and false, each key on
    // its own, and a wrongly typed name or createdAt does not stop the object loading.
    struct {
        const char* json;
        CameraDevice::ProtocolType protocol;
        bool enabled;
        bool ptz;
    } cases[] = {
        {R"({"protocolType":"onvif","enabled":false,"ptzSupported":true})", CameraDevice::ProtocolType::Onvif, false, true},
        {R"({"protocolType":"ONVIF","enabled":"false","ptzSupported":1})", CameraDevice::ProtocolType::Rtsp, true, false},
        {R"({"protocolType":"http","enabled":null,"ptzSupported":"yes"})", CameraDevice::ProtocolType::Rtsp, true, false},
        {R"({"protocolType":7,"name":12,"createdAt":"soon"})", CameraDevice::ProtocolType::Rtsp, true, false},
    };
    for (const auto& c : cases) {
        const auto device = CameraDevice::fromJson(parseObject(c.json));
        ASSERT_TRUE(device) << c.json;
        EXPECT_EQ(device->protocolType, c.protocol) << c.json;
        EXPECT_EQ(device->enabled, c.enabled) << c.json;
        EXPECT_EQ(device->ptzSupported, c.ptz) << c.json;
        EXPECT_TRUE(device->name.isEmpty()) << c.json;
    }
    // Anything other than a JSON object, an empty array included, yields no device.
    EXPECT_FALSE(CameraDevice::fromJson(QJsonValue(QStringLiteral("not an object"))));
    EXPECT_FALSE(CameraDevice::fromJson(QJsonArray{}));
}

TEST(CameraDeviceJson, IdentifierIsFreshWhenMissingOrInvalid)
{
    // Two identical objects without an id get different fresh ids, and an unparsable id is
    // replaced rather than left null.
    const auto a = CameraDevice::fromJson(parseObject(R"({"name":"x"})"));
    const auto b = CameraDevice::fromJson(parseObject(R"({"name":"x"})"));
    const auto c = CameraDevice::fromJson(parseObject(R"({"id":"not-a-uuid"})"));
    ASSERT_TRUE(a && b && c);
    EXPECT_FALSE(a->id.isNull());
    EXPECT_NE(a->id, b->id);
    EXPECT_FALSE(c->id.isNull());
}

TEST(CameraDeviceJson, PasswordIsReadButNeverWritten)
{
    auto device = CameraDevice::fromJson(parseObject(R"({"username":"admin","password":"s3cret"})"));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->password, QStringLiteral("s3cret"));

    const QJsonObject written = device->toJson();
    EXPECT_FALSE(written.contains(QStringLiteral("password")));
    EXPECT_EQ(written.size(), 13);
    const QByteArray bytes = QJsonDocument(written).toJson(QJsonDocument::Compact);
    EXPECT_FALSE(bytes.contains("s3cret"));

    // Everything else survives a round trip.
    auto back = CameraDevice::fromJson(written);
    ASSERT_TRUE(back);
    // The written JSON lacks the password, so it is copied back by hand; equality compares it, and
    // without this the round trip would differ.
    back->password = device->password;
    EXPECT_EQ(*back, *device);
    // 36 characters is the hyphenated UUID form without braces.
    EXPECT_EQ(written.value(QStringLiteral("id")).toString().size(), 36);
}

TEST(CameraDevice, EqualityAndConnectionKeyCoverThePassword)
{
    CameraDevice a;
    a.rtspURL = QStringLiteral("rtsp://cam/1");
    CameraDevice b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.password = QStringLiteral("other");
    EXPECT_NE(a, b);
    EXPECT_NE(a.connectionKey(), b.connectionKey());
    // Six separators: the key joins seven parts.
    EXPECT_EQ(a.connectionKey().count(u'|'), 6);
}

TEST(CameraDevice, DisplayNameFallsBackThroughAddresses)
{
    CameraDevice d;
    d.rtspURL = QStringLiteral("rtsp://r");
    EXPECT_EQ(d.displayName(), QStringLiteral("rtsp://r"));
    d.onvifURL = QStringLiteral("http://o");
    EXPECT_EQ(d.displayName(), QStringLiteral("http://o"));
    // A blank but non-empty name still wins. Only an empty name falls through, first to the ONVIF
    // address and then to the RTSP address.
    d.name = QStringLiteral("  ");
    EXPECT_EQ(d.displayName(), QStringLiteral("  "));
    CameraDevice empty;
    EXPECT_EQ(empty.displayName(), QString());
}

struct DeriveCase {
    const char* main;
    const char* expected;  // nullptr: no derivation
};

// Prints just the main URL, so each parameterised case is shown by its input.
void PrintTo(const DeriveCase& c, std::ostream* os)
{
    *os << '"' << c.main << '"';
}

class DeriveSubStream : public testing::TestWithParam<DeriveCase> {};

TEST_P(DeriveSubStream, FollowsVendorRules)
{
    const auto result = CameraDevice::deriveSubStreamURL(QString::fromUtf8(GetParam().main));
    if (GetParam().expected) {
        ASSERT_TRUE(result) << GetParam().main;
        EXPECT_EQ(*result, QString::fromUtf8(GetParam().expected));
    } else {
        EXPECT_FALSE(result) << GetParam().main << " -> " << result.value_or(QString()).toStdString();
    }
}

// Rules as these cases show them. stream1 becomes stream2 only as a whole segment, and only the
// first one. main becomes sub in the realmonitor path. Channels/101 and 1101 end in 02, while a
// bare 1 gives nothing, and this rule wins over a subtype query. _0 before .264 becomes _1.
// subtype=0 becomes 1, but 01 does not match. ch0 becomes ch1, but ch00 does not. Input is trimmed
// first, and text without the rtsp scheme, or empty text, gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Rules, DeriveSubStream,
    testing::Values(
        DeriveCase{"rtsp://c/stream1", "rtsp://c/stream2"},
        DeriveCase{"rtsp://c/stream10", nullptr},
        DeriveCase{"rtsp://c/stream12", nullptr},
        DeriveCase{"rtsp://c/stream1/stream1", "rtsp://c/stream2/stream1"},
        DeriveCase{"rtsp://c/cam/realmonitor/main/av_stream", "rtsp://c/cam/realmonitor/sub/av_stream"},
        DeriveCase{"rtsp://c/Streaming/Channels/101", "rtsp://c/Streaming/Channels/102"},
        DeriveCase{"rtsp://c/Streaming/Channels/1101", "rtsp://c/Streaming/Channels/1102"},
        DeriveCase{"rtsp://c/Streaming/Channels/1", nullptr},
        DeriveCase{"rtsp://c/Streaming/Channels/101?subtype=0", "rtsp://c/Streaming/Channels/102?subtype=0"},
        DeriveCase{"rtsp://c/ch01_0.264", "rtsp://c/ch01_1.264"},
        DeriveCase{"rtsp://c/x?channel=1&subtype=0", "rtsp://c/x?channel=1&subtype=1"},
        DeriveCase{"rtsp://c/x?channel=1&subtype=01", nullptr},
        DeriveCase{"rtsp://c/live/ch0", "rtsp://c/live/ch1"},
        DeriveCase{"rtsp://c/live/ch00", nullptr},
        DeriveCase{"c/stream1", nullptr},
        DeriveCase{"  rtsp://c/stream1\t", "rtsp://c/stream2"},
        DeriveCase{"", nullptr}));

TEST(CameraDevice, StreamChoiceAndDistinctSubStream)
{
    CameraDevice d;
    d.rtspURL = QStringLiteral("rtsp://c/stream1");
    // Without the sub-stream choice the main address comes back. With it, a non-blank subStreamURL
    // is trimmed and used, and a blank one falls back to the derived address.
    EXPECT_EQ(d.streamURL(false), d.rtspURL);
    EXPECT_EQ(d.streamURL(true), QStringLiteral("rtsp://c/stream2"));
    EXPECT_TRUE(d.hasDistinctSubStream());

    d.subStreamURL = QStringLiteral(" \t ");
    EXPECT_EQ(d.streamURL(true), QStringLiteral("rtsp://c/stream2"));
    d.subStreamURL = QStringLiteral("  rtsp://c/sub  ");
    EXPECT_EQ(d.streamURL(true), QStringLiteral("rtsp://c/sub"));
    // Comparison happens after trimming: a sub-stream equal to the main address once trimmed is
    // not distinct.
    d.subStreamURL = QStringLiteral(" rtsp://c/stream1 ");
    EXPECT_FALSE(d.hasDistinctSubStream());

    // With nothing derivable and nothing set, the main address serves both choices and nothing is
    // distinct; an empty device is not distinct either.
    CameraDevice plain;
    plain.rtspURL = QStringLiteral("rtsp://c/video");
    EXPECT_EQ(plain.streamURL(true), plain.rtspURL);
    EXPECT_FALSE(plain.hasDistinctSubStream());
    CameraDevice empty;
    EXPECT_FALSE(empty.hasDistinctSubStream());
}

}  // namespace
