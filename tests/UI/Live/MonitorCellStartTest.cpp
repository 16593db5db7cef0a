// The start sequence of the live tile and the single view, worked out from device records.
#include "UI/Live/StreamStartPlan.h"

#include <gtest/gtest.h>

namespace {

using Kind = StreamStartStep::Kind;
using Protocol = CameraDevice::ProtocolType;

CameraDevice camera(Protocol protocol)
{
    CameraDevice device;
    device.name = QStringLiteral("车库");
    device.protocolType = protocol;
    device.username = QStringLiteral("admin");
    device.password = QStringLiteral("pw");
    return device;
}

std::string describe(const QList<LiveLogLine>& logs)
{
    std::string out;
    for (const LiveLogLine& line : logs)
        out += logLevelRawValue(line.level).toStdString() + " " + line.message.toStdString() + "\n";
    return out;
}

TEST(MonitorCellStart, StartStepsForStoredAndMissingAddresses)
{
    struct Case {
        const char* what;
        LiveScreen screen;
        std::function<void(CameraDevice&)> edit;
        Kind kind;
        QString url;  // Play
        QString resolveError;
        QString playerFailure;
        QList<LiveLogLine> logs;
    };
    const auto warnCredentials = LiveLogLine{LogLevel::Warn, "车库 未配置账号密码，若摄像头要求认证将无法出画面"};
    const std::vector<Case> cases{
        {"rtsp, empty", LiveScreen::Tile, [](CameraDevice& d) { d.protocolType = Protocol::Rtsp; }, Kind::Fail, {},
         "未配置 RTSP 地址", "未配置 RTSP 地址", {}},
        {"rtsp, sub-stream without scheme", LiveScreen::Tile,
         [](CameraDevice& d) {
             d.rtspURL = "rtsp://10.0.0.2/main";
             d.subStreamURL = "192.168.1.10/live";
         },
         Kind::Fail, {}, "RTSP 地址无效：192.168.1.10/live", "RTSP 地址无效", {}},
        {"rtsp, no password, credentials in the address are masked", LiveScreen::Tile,
         [](CameraDevice& d) {
             d.password.clear();
             d.subStreamURL = " \trtsp://cam:secret@10.0.0.2/sub\t ";
         },
         Kind::Play, "rtsp://cam:secret@10.0.0.2/sub", {}, {},
         {warnCredentials, {LogLevel::Info, "车库 拉流（子码流）rtsp://cam:***@10.0.0.2/sub"}}},
        {"rtsp, sub-stream derived from the main address", LiveScreen::Tile,
         [](CameraDevice& d) { d.rtspURL = "rtsp://10.0.0.2:554/Streaming/Channels/101"; }, Kind::Play,
         "rtsp://10.0.0.2:554/Streaming/Channels/102", {}, {},
         {{LogLevel::Info, "车库 拉流（子码流）rtsp://10.0.0.2:554/Streaming/Channels/102"}}},
        {"onvif, stored address: no credentials warning", LiveScreen::Tile,
         [](CameraDevice& d) {
             d.protocolType = Protocol::Onvif;
             d.username.clear();
             d.subStreamURL = "rtsp://10.0.0.3/sub";
         },
         Kind::Play, "rtsp://10.0.0.3/sub", {}, {}, {{LogLevel::Info, "车库 拉流（子码流）rtsp://10.0.0.3/sub"}}},
        {"onvif, nothing usable stored: look up", LiveScreen::Tile,
         [](CameraDevice& d) {
             d.protocolType = Protocol::Onvif;
             d.rtspURL = "not an address";
             d.onvifURL = "http://10.0.0.3/onvif/device_service";
         },
         Kind::LookUp, {}, {}, {}, {{LogLevel::Info, "车库 通过 ONVIF 动态获取流地址（子码流）…"}}},
        {"onvif, nothing at all", LiveScreen::Tile, [](CameraDevice& d) { d.protocolType = Protocol::Onvif; },
         Kind::Fail, {}, "缺少 ONVIF / RTSP 地址，请点「编辑」补全", "缺少 ONVIF / RTSP 地址，请点「编辑」补全",
         {{LogLevel::Error, "车库：缺少 ONVIF / RTSP 地址，请点「编辑」补全"}}},
        {"single, rtsp, empty", LiveScreen::Single, [](CameraDevice& d) { d.protocolType = Protocol::Rtsp; },
         Kind::Fail, {}, "未配置 RTSP 地址，点「编辑设备」填写", "未配置 RTSP 地址，点「编辑设备」填写", {}},
        {"single, rtsp, unusable: full text to the player too", LiveScreen::Single,
         [](CameraDevice& d) { d.rtspURL = "camera/live"; }, Kind::Fail, {}, "RTSP 地址无效：camera/live",
         "RTSP 地址无效：camera/live", {}},
        {"rtsp, unusable address with a password: masked", LiveScreen::Tile,
         [](CameraDevice& d) { d.subStreamURL = "rtsp://u:secret@[bad/x"; }, Kind::Fail, {},
         "RTSP 地址无效：rtsp://u:***@[bad/x", "RTSP 地址无效", {}},
        {"single always plays the main stream", LiveScreen::Single,
         [](CameraDevice& d) {
             d.rtspURL = "rtsp://10.0.0.2/main";
             d.subStreamURL = "rtsp://10.0.0.2/sub";
             d.username.clear();
         },
         Kind::Play, "rtsp://10.0.0.2/main", {}, {},
         {warnCredentials, {LogLevel::Info, "车库 拉流（主码流）rtsp://10.0.0.2/main"}}},
        {"single, onvif lookup logs nothing yet", LiveScreen::Single,
         [](CameraDevice& d) {
             d.protocolType = Protocol::Onvif;
             d.onvifURL = "http://10.0.0.3/onvif/device_service";
         },
         Kind::LookUp, {}, {}, {}, {}},
        {"single, onvif, nothing at all", LiveScreen::Single, [](CameraDevice& d) { d.protocolType = Protocol::Onvif; },
         Kind::Fail, {}, "缺少 ONVIF / RTSP 地址，点「编辑设备」填写", "缺少 ONVIF / RTSP 地址，点「编辑设备」填写", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraDevice device = camera(Protocol::Rtsp);
        c.edit(device);
        const StreamStartStep step = planStreamStart(device, true, c.screen);
        EXPECT_EQ(step.kind, c.kind);
        EXPECT_EQ(step.url, c.url);
        EXPECT_EQ(step.resolveError, c.resolveError);
        EXPECT_EQ(step.playerFailure, c.playerFailure);
        EXPECT_EQ(step.logs, c.logs) << describe(step.logs);
        if (step.kind == Kind::Play) {
            EXPECT_EQ(step.username, device.username);
            EXPECT_EQ(step.password, device.password);
        }
    }
}

TEST(MonitorCellStart, LookupChoosesTheProfileForTheStream)
{
    using P = OnvifRequests::Profile;
    const P big{"Profile_1", "main", 1920, 1080};
    const P small{"Profile_2", "sub", 640, 360};
    const P sizeless1{"a", "a", 0, 0};
    const P sizeless2{"b", "b", 1280, 0};
    EXPECT_EQ(chooseLookupProfile({big, small}, true), small);
    EXPECT_EQ(chooseLookupProfile({big, small}, false), big);
    EXPECT_EQ(chooseLookupProfile({sizeless1}, true), sizeless1);
    EXPECT_EQ(chooseLookupProfile({sizeless1, sizeless2}, true), sizeless2);
    EXPECT_EQ(chooseLookupProfile({sizeless1, sizeless2}, false), sizeless1);
    EXPECT_FALSE(chooseLookupProfile({}, true).has_value());
}

TEST(MonitorCellStart, LookupAnswersBecomePlayOrFailure)
{
    const OnvifRequests::Profile sub{"Profile_2", "subStream", 640, 360};
    const OnvifRequests::Profile main{"Profile_1", "mainStream", 1920, 1080};
    CameraDevice device = camera(Protocol::Onvif);
    device.password.clear();

    // Credentials from the camera's address fill only what the device lacks.
    StreamStartStep step = lookupReturnedAddress(device, true, LiveScreen::Tile, sub, "rtsp://cam:se%40cret@10.0.0.3/s");
    EXPECT_EQ(step.kind, Kind::Play);
    EXPECT_EQ(step.url, "rtsp://10.0.0.3/s");
    EXPECT_EQ(step.username, "admin");
    EXPECT_EQ(step.password, "se@cret");
    EXPECT_EQ(step.logs, (QList<LiveLogLine>{{LogLevel::Info, "车库 ONVIF 选中 profile「subStream」 640x360（子码流）"}}));

    step = lookupReturnedAddress(device, false, LiveScreen::Single, main, "rtsp://cam:pw@10.0.0.3/m");
    EXPECT_EQ(step.logs, (QList<LiveLogLine>{
                             {LogLevel::Info, "ONVIF 选中 profile「mainStream」1920x1080（主码流）rtsp://cam:***@10.0.0.3/m"}}));

    struct Failure {
        const char* what;
        StreamStartStep step;
        QString text;
        QList<LiveLogLine> logs;
    };
    const std::vector<Failure> failures{
        {"empty address, tile", lookupReturnedAddress(device, true, LiveScreen::Tile, sub, ""),
         "ONVIF 返回的流地址无效：", {{LogLevel::Error, "车库：ONVIF 返回的流地址无效："}}},
        {"broken address, password masked, single",
         lookupReturnedAddress(device, false, LiveScreen::Single, main, "rtsp://u:pw@[::1/x"),
         "ONVIF 返回的流地址无效：rtsp://u:***@[::1/x", {{LogLevel::Error, "ONVIF 流地址无效：rtsp://u:***@[::1/x"}}},
        {"request failed, tile", lookupRequestFailed(device, LiveScreen::Tile, "HTTP 401"), "ONVIF 取流失败：HTTP 401",
         {{LogLevel::Error, "车库：ONVIF 取流失败：HTTP 401"}}},
        {"request failed, single", lookupRequestFailed(device, LiveScreen::Single, "HTTP 401"),
         "ONVIF 取流失败：HTTP 401", {{LogLevel::Error, "ONVIF 取流失败：HTTP 401"}}},
        {"no profiles, tile", lookupFoundNoProfile(device, LiveScreen::Tile), "ONVIF 无可用 profile，请检查账号密码",
         {{LogLevel::Error, "车库：ONVIF 无可用 profile，请检查账号密码"}}},
        {"no profiles, single", lookupFoundNoProfile(device, LiveScreen::Single),
         "ONVIF 无可用 profile，请检查账号密码", {{LogLevel::Warn, "ONVIF 无可用 profile"}}},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(f.step.kind, Kind::Fail);
        EXPECT_EQ(f.step.resolveError, f.text);
        EXPECT_EQ(f.step.playerFailure, f.text);
        EXPECT_EQ(f.step.logs, f.logs) << describe(f.step.logs);
    }
}

}  // namespace
