/*
 * Tests for the capability record: picking service addresses by namespace, the one-line summary,
 * short service names, and the JSON form with its strict reader. Each test starts from the shared
 * sample record or from an empty one. The sample is built to exercise edge cases: a repeated PTZ
 * namespace, both media namespaces, a duplicate event topic and an empty device-info value.
 */
#include "Onvif/OnvifCapabilities.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using Service = OnvifCapabilities::Service;

// The media2 entry comes before the media entry, and the PTZ namespace appears twice, so the
// first-match tests below can tell which entry is taken. The duplicate "A" topic and the empty
// "Model" value must also survive the JSON round trip unchanged.
OnvifCapabilities sample()
{
    OnvifCapabilities record;
    record.services = {{"http://www.onvif.org/ver10/device/wsdl", "http://c/dev", "2.60"},
                       {"http://www.onvif.org/ver20/media/wsdl", "http://c/media2", "2"},
                       {"http://www.onvif.org/ver10/media/wsdl", "http://c/media", "2.6"},
                       {"http://www.onvif.org/ver20/ptz/wsdl", "http://c/ptz", ""},
                       {"http://www.onvif.org/ver20/ptz/wsdl", "http://c/ptz-second", ""},
                       {"http://www.onvif.org/ver10/events/wsdl", "http://c/events", "2.6"}};
    record.profiles = {"p1", "p2"};
    record.ptzConfigurations = {"cfg"};
    record.eventTopics = {"RuleEngine/CellMotionDetector/Motion", "A", "A"};
    record.deviceInfo = {{"Manufacturer", "Acme"}, {"Model", ""}};
    record.probedAt = 757382400.123456;
    return record;
}

TEST(OnvifCapabilities, ServiceAddressesTakeTheFirstMatchingNamespace)
{
    const OnvifCapabilities record = sample();
    // The ver20 media entry comes first in the list, yet the ver10 address is expected, so the
    // media address matches only the ver10 namespace. For PTZ, the first of the two equal
    // namespaces wins.
    EXPECT_EQ(record.mediaServiceURL(), "http://c/media");
    EXPECT_EQ(record.ptzServiceURL(), "http://c/ptz");
    EXPECT_EQ(record.eventsServiceURL(), "http://c/events");
    EXPECT_FALSE(OnvifCapabilities{}.mediaServiceURL().has_value());
}

TEST(OnvifCapabilities, Summary)
{
    OnvifCapabilities full = sample();
    // The topic count is 3 because the duplicate "A" is counted. The profile count comes from the
    // two profile names.
    EXPECT_EQ(full.summary(), QStringLiteral("PTZ=✅  事件=✅3主题  Profile=2"));

    OnvifCapabilities noConfigs = sample();
    noConfigs.ptzConfigurations.clear();
    noConfigs.eventTopics.clear();
    // The PTZ service is still listed here, yet PTZ reads ❌ once the configuration list is empty.
    // The events service alone earns ✅, with the not-enumerated mark in place of a count.
    EXPECT_EQ(noConfigs.summary(), QStringLiteral("PTZ=❌  事件=✅(主题未枚举)  Profile=2"));

    // With no profiles, the Profile part is left out entirely instead of printing zero.
    EXPECT_EQ(OnvifCapabilities{}.summary(), QStringLiteral("PTZ=❌  事件=❌"));
}

TEST(OnvifCapabilities, ShortNames)
{
    struct {
        const char* ns;
        const char* name;
    } cases[] = {
        {"http://www.onvif.org/ver10/device/wsdl", "Device"},
        {"http://www.onvif.org/ver20/media/wsdl", "Media2"},
        {"http://www.onvif.org/ver10/events/wsdl", "Events"},
        {"http://www.onvif.org/ver20/analytics/wsdl", "Analytics2"},
        {"http://www.onvif.org/ver10/search/wsdl", "Search"},
        {"http://www.onvif.org/ver10/deviceIO/wsdl", "wsdl"},
        {"urn:vendor", "urn:vendor"},
        {"///", "///"},
        {"", ""},
    };
    // Known namespaces map to a capitalised name, with a "2" suffix for the ver20 ones. The
    // deviceIO namespace expects its last path segment "wsdl". Strings without a usable segment,
    // including the empty one, come back unchanged.
    for (const auto& c : cases)
        EXPECT_EQ((Service{c.ns, "x", ""}.shortName()), QString::fromUtf8(c.name)) << c.ns;
}

TEST(OnvifCapabilities, JsonRoundTripAndStrictReading)
{
    const OnvifCapabilities record = sample();
    const QByteArray json = QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact);
    const std::optional<OnvifCapabilities> back = OnvifCapabilities::fromJson(QJsonDocument::fromJson(json).object());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, record);

    // Each edit starts from a fresh valid object, so every rejection below comes from that single
    // edit alone.
    auto broken = [&](auto edit) {
        QJsonObject object = record.toJson();
        edit(object);
        return OnvifCapabilities::fromJson(object).has_value();
    };
    // The "error" key is required even when its value is empty.
    EXPECT_FALSE(broken([](QJsonObject& o) { o.remove("error"); }));
    EXPECT_FALSE(broken([](QJsonObject& o) { o["probedAt"] = "757382400"; }));
    EXPECT_FALSE(broken([](QJsonObject& o) { o["profiles"] = QJsonArray{"a", 1}; }));
    EXPECT_FALSE(broken([](QJsonObject& o) { o["deviceInfo"] = QJsonObject{{"Model", 3}}; }));
    // A service object lacking "version" is rejected, not filled with a default.
    EXPECT_FALSE(broken([](QJsonObject& o) {
        o["services"] = QJsonArray{QJsonObject{{"namespace", "n"}, {"xaddr", "x"}}};
    }));
    EXPECT_FALSE(OnvifCapabilities::fromJson(QJsonValue("text")).has_value());
}

}  // namespace
