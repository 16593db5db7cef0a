#include "UI/DeviceSheets/AddressValidation.h"
#include "UI/DeviceSheets/DeviceForm.h"
#include "UI/DeviceSheets/PathPresets.h"

#include <gtest/gtest.h>

namespace {

using Protocol = CameraDevice::ProtocolType;

TEST(AddressValidation, AcceptsOnlyAddressesWithTheirSchemeAndAHost)
{
    struct Case {
        const char* text;
        bool rtsp;
        bool service;
    } cases[] = {
        {"rtsp://10.0.0.5/stream1", true, false},
        {"RTSP://10.0.0.5/stream1", true, false},
        {"  rtsp://admin:pw@10.0.0.5:554/x\t", true, false},
        {"rtsp:///stream1", false, false},
        {"rtsps://10.0.0.5/stream1", false, false},
        {"10.0.0.5", false, false},
        {"10.0.0.5:554", false, false},
        {"", false, false},
        {"   ", false, false},
        {"http://10.0.0.5:2020/onvif/service", false, true},
        {"HTTPS://cam.local/onvif/device_service", false, true},
        {"ftp://10.0.0.5/onvif", false, false},
        {"javascript://10.0.0.5/x", false, false},
        {"http://", false, false},
        {"http://10.0.0.5:99999/onvif", false, false},
        {"http://[::1]:8000/onvif/device_service", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(AddressValidation::isRtspAddress(text), c.rtsp);
        EXPECT_EQ(AddressValidation::isServiceAddress(text), c.service);
        EXPECT_EQ(AddressValidation::isValid(Protocol::Rtsp, text, QString()), c.rtsp);
        EXPECT_EQ(AddressValidation::isValid(Protocol::Onvif, QString(), text), c.service);
    }
}

TEST(AddressValidation, JudgesOnlyTheAddressOfTheChosenProtocol)
{
    const QString rtsp = QStringLiteral("rtsp://10.0.0.5/stream1");
    const QString onvif = QStringLiteral("http://10.0.0.5:2020/onvif/service");
    EXPECT_TRUE(AddressValidation::isValid(Protocol::Rtsp, rtsp, QStringLiteral("not an address")));
    EXPECT_FALSE(AddressValidation::isValid(Protocol::Onvif, rtsp, QStringLiteral("not an address")));
    EXPECT_TRUE(AddressValidation::isValid(Protocol::Onvif, QString(), onvif));
    EXPECT_FALSE(AddressValidation::isValid(Protocol::Rtsp, QString(), onvif));
}

TEST(PathPresets, FiveMakersInOrder)
{
    const QList<PathPreset> expected{
        {QStringLiteral("TP-Link 主码流"), QStringLiteral("/stream1")},
        {QStringLiteral("TP-Link 子码流"), QStringLiteral("/stream2")},
        {QStringLiteral("萤石"), QStringLiteral("/H.264")},
        {QStringLiteral("海康"), QStringLiteral("/Streaming/Channels/101")},
        {QStringLiteral("大华"), QStringLiteral("/cam/realmonitor?channel=1&subtype=0")},
    };
    EXPECT_EQ(PathPresets::all(), expected);
}

TEST(PathPresets, ReplaceThePathAndKeepTheAuthority)
{
    struct Case {
        const char* rtsp;
        const char* onvif;
        const char* path;
        const char* expected;
    } cases[] = {
        {"rtsp://10.0.0.5:554/Streaming/Channels/101", "", "/stream1", "rtsp://10.0.0.5:554/stream1"},
        {"rtsp://10.0.0.5?x=1", "", "/stream1", "rtsp://10.0.0.5/stream1"},
        {"10.0.0.5:554", "", "/stream1", "rtsp://10.0.0.5:554/stream1"},
        {"  rtsp://admin:p@ss@10.0.0.5:8554/old?a=b ", "", "/H.264", "rtsp://admin:p@ss@10.0.0.5:8554/H.264"},
        {"rtsp://10.0.0.5/x", "", "/cam/realmonitor?channel=1&subtype=0",
         "rtsp://10.0.0.5/cam/realmonitor?channel=1&subtype=0"},
        {"", "http://10.0.0.7:2020/onvif/service", "/stream1", "rtsp://10.0.0.7:554/stream1"},
        {"\t", "http://[fe80::1]:8000/onvif", "/stream2", "rtsp://[fe80::1]:554/stream2"},
        {"", "", "/stream1", "rtsp://192.168.1.100:554/stream1"},
        {"", "10.0.0.7", "/stream1", "rtsp://192.168.1.100:554/stream1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtsp);
        EXPECT_EQ(PathPresets::apply(QString::fromUtf8(c.rtsp), QString::fromUtf8(c.onvif), QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.expected));
    }
}

TEST(DeviceForm, CredentialsComeFromTheFieldsThenTheRtspThenTheOnvifAddress)
{
    struct Case {
        const char* label;
        const char* username;
        const char* password;
        const char* rtsp;
        const char* onvif;
        const char* user;
        const char* secret;
        bool warning;
    } cases[] = {
        {"fields win", " admin ", "pw", "rtsp://u1:p1@10.0.0.5/s", "http://u2:p2@10.0.0.5/o", "admin", "pw", false},
        {"blank user name falls back", "  \t", "pw", "rtsp://u1:p1@10.0.0.5/s", "", "u1", "pw", true},
        {"embedded only", "", "", "rtsp://u1:p%40ss@10.0.0.5/s", "http://u2:p2@10.0.0.5/o", "u1", "p@ss", true},
        {"onvif fills what rtsp lacks", "", "", "rtsp://10.0.0.5/s", "http://u2:p2@10.0.0.5/o", "u2", "p2", true},
        {"password of spaces is kept as typed", "admin", "  ", "rtsp://u1:p1@10.0.0.5/s", "", "admin", "  ", false},
        {"user name with empty password", "admin", "", "rtsp://10.0.0.5/s", "", "admin", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DeviceForm form;
        form.username = QString::fromUtf8(c.username);
        form.password = QString::fromUtf8(c.password);
        form.rtspURL = QString::fromUtf8(c.rtsp);
        form.onvifURL = QString::fromUtf8(c.onvif);
        form.subStreamURL = QStringLiteral("rtsp://x:y@10.0.0.5/stream2");
        const CameraDevice device = form.makeDevice(std::nullopt, 42);
        EXPECT_EQ(device.username, QString::fromUtf8(c.user));
        EXPECT_EQ(device.password, QString::fromUtf8(c.secret));
        EXPECT_EQ(form.credentialsMissing(), c.warning);
        for (const QString& address : {device.rtspURL, device.onvifURL, device.subStreamURL})
            EXPECT_FALSE(address.contains(u'@')) << address.toStdString();
    }
}

TEST(DeviceForm, NewAndEditedRecords)
{
    DeviceForm form;
    form.name = QStringLiteral("  门口 ");
    form.protocolType = Protocol::Onvif;
    form.onvifURL = QStringLiteral(" http://10.0.0.5:2020/onvif/service ");
    form.rtspURL = QStringLiteral("rtsp://10.0.0.5:554/stream1");
    form.location = QStringLiteral("\t车库 ");

    const CameraDevice added = form.makeDevice(std::nullopt, 1234.5);
    EXPECT_FALSE(added.id.isNull());
    EXPECT_EQ(added.createdAt, 1234.5);
    EXPECT_TRUE(added.enabled);
    EXPECT_FALSE(added.ptzSupported);
    EXPECT_EQ(added.name, QStringLiteral("门口"));
    EXPECT_EQ(added.location, QStringLiteral("车库"));
    EXPECT_EQ(added.protocolType, Protocol::Onvif);
    EXPECT_EQ(added.onvifURL, QStringLiteral("http://10.0.0.5:2020/onvif/service"));
    EXPECT_EQ(added.rtspURL, QStringLiteral("rtsp://10.0.0.5:554/stream1"));  // kept whatever the protocol

    CameraDevice stored = added;
    stored.enabled = false;
    stored.manufacturer = QStringLiteral("TP-Link");
    stored.model = QStringLiteral("C200");
    stored.ptzSupported = true;
    DeviceForm edit = DeviceForm::from(stored);
    EXPECT_EQ(edit.onvifURL, stored.onvifURL);
    edit.name = QString();
    edit.protocolType = Protocol::Rtsp;
    const CameraDevice edited = edit.makeDevice(stored, 99999);
    EXPECT_EQ(edited.id, stored.id);
    EXPECT_EQ(edited.createdAt, stored.createdAt);
    EXPECT_FALSE(edited.enabled);
    EXPECT_EQ(edited.manufacturer, QStringLiteral("TP-Link"));
    EXPECT_EQ(edited.model, QStringLiteral("C200"));
    EXPECT_TRUE(edited.ptzSupported);
    EXPECT_EQ(edited.protocolType, Protocol::Rtsp);
    EXPECT_EQ(edited.displayName(), stored.onvifURL) << "an empty name falls back to the ONVIF address";
}

TEST(DeviceForm, DerivedSubStreamCaptionFollowsTheMainAddress)
{
    struct Case {
        const char* main;
        const char* sub;
        std::optional<QString> derived;
    } cases[] = {
        {"rtsp://10.0.0.5/stream1", "", QStringLiteral("rtsp://10.0.0.5/stream2")},
        {"rtsp://10.0.0.5/Streaming/Channels/101", "rtsp://10.0.0.5/custom",
         QStringLiteral("rtsp://10.0.0.5/Streaming/Channels/102")},
        {"rtsp://10.0.0.5/cam/realmonitor?channel=1&subtype=0", "",
         QStringLiteral("rtsp://10.0.0.5/cam/realmonitor?channel=1&subtype=1")},
        {"rtsp://10.0.0.5/H.264", "", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main);
        DeviceForm form;
        form.rtspURL = QString::fromUtf8(c.main);
        form.subStreamURL = QString::fromUtf8(c.sub);
        EXPECT_EQ(form.derivedSubStream(), c.derived);
    }
}

}  // namespace
