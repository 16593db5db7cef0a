// The single-camera view: its bar and failure texts, the main stream through ONVIF, and
// the PTZ pad that appears once the camera's PTZ has been checked.
#include "support/LogProbe.h"
#include "MonitorCellFixtures.h"
#include "UI/Common/HoldButton.h"
#include "UI/Live/PTZPadView.h"
#include "UI/Live/SinglePlayerView.h"
#include "UI/Live/StreamOverlay.h"
#include "support/UiFixtures.h"
#include "Player/PlayerViewModel.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Kind = PlayerViewModel::PlaybackState::Kind;
using Bar = SinglePlayerView::BarTexts;

// Covers the bar's formatting helpers, and the failure state of views whose device cannot produce
// a stream at all.
TEST(SinglePlayerView, BarAndFailureTextsWithoutAStream)
{
    // A zero size gives an empty text; otherwise width×height. The frame rate is rounded to the
    // nearest whole number, so 24.6 shows as 25 fps, and zero still shows as 0 fps.
    EXPECT_EQ(resolutionBarText(0, 0), "");
    EXPECT_EQ(resolutionBarText(1920, 1080), "1920×1080");
    EXPECT_EQ(fpsBarText(0), "0 fps");
    EXPECT_EQ(fpsBarText(24.6), "25 fps");

    struct Case {
        const char* what;
        CameraDevice device;
        bool withEdit;
        QString failure;
        Bar bar;
    };
    // The empty-address case shows no credentials warning, so rtspCamera fills in credentials. The
    // password is cleared here to bring the warning up. The address has no scheme, which is what
    // makes it unusable.
    CameraDevice noPassword = livetest::rtspCamera("车库", "camera/live");
    noPassword.password.clear();
    // Clears the ONVIF address and the username, and no RTSP address is set, so nothing can be
    // reached and the credentials warning appears.
    CameraDevice onvif = livetest::onvifCamera("门口", QUrl());
    onvif.onvifURL.clear();
    onvif.username.clear();
    const std::vector<Case> cases{
        {"rtsp, empty", livetest::rtspCamera("车库", ""), true, "未配置 RTSP 地址，点「编辑设备」填写",
         {"车库", "RTSP", "", "", "0 fps", "", true}},
        {"rtsp, unusable, no password", noPassword, false, "RTSP 地址无效：camera/live",
         {"车库", "RTSP", "⚠ 未配置账号密码", "", "0 fps", "", false}},
        {"onvif, nothing to reach", onvif, true, "缺少 ONVIF / RTSP 地址，点「编辑设备」填写",
         {"门口", "ONVIF", "⚠ 未配置账号密码", "", "0 fps", "", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A probe on the single-view category. A view that fails before starting must log nothing,
        // which is checked at the end of each case.
        uitest::LogProbe log(QStringLiteral("单画面"));
        QTemporaryDir dir;
        // Each case gets a fresh directory and store, so nothing carries over between cases.
        std::unique_ptr<DeviceStore> store(uitest::makeStore(dir));
        int edits = 0;
        // The edit callback is given only in some cases. The overlay has an edit button only when
        // a callback was given, and one click calls it exactly once.
        SinglePlayerView view(c.device, store.get(), c.withEdit ? std::function<void()>([&] { ++edits; }) : nullptr,
                              LiveEnvironment::scaled(0.01));
        view.resize(800, 500);
        view.show();
        // The failure is already set after construction and show(), with no waiting, because each
        // of these devices fails before any network work.
        EXPECT_EQ(view.player()->state(), PlayerViewModel::PlaybackState::failed(c.failure));
        EXPECT_EQ(view.overlay()->failureText(), c.failure);
        EXPECT_EQ(view.barTexts(), c.bar);
        EXPECT_EQ(view.overlay()->editButton() != nullptr, c.withEdit);
        if (c.withEdit) {
            EXPECT_EQ(view.overlay()->editButton()->text(), "编辑设备");
            view.overlay()->editButton()->click();
            EXPECT_EQ(edits, 1);
        }
        EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
    }
}

// Each live test starts an RTSP server and a fake ONVIF camera. The camera takes the credentials
// admin/pw and reports the server's address as its RTSP URI.
class SinglePlayerLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(livetest::startRtspServer(server)) << server.output().toStdString();
        ASSERT_TRUE(camera.start({"--user", "admin", "--password", "pw", "--rtsp-uri", livetest::rtspAddress(server)}))
            << camera.output().toStdString();
    }

    vtltest::TempDataDir data;  // a private capability cache
    vtltest::FixtureProcess server;
    OnvifFakeCamera camera;
    QTemporaryDir dir;
    std::unique_ptr<DeviceStore> store{uitest::makeStore(dir)};
};

TEST_F(SinglePlayerLive, PlaysTheMainProfileShowsTheBarAndDrivesThePTZ)
{
    uitest::LogProbe log(QStringLiteral("单画面"));
    auto view = std::make_unique<SinglePlayerView>(livetest::onvifCamera("门口", camera.deviceURL()), store.get(),
                                                   [] {}, LiveEnvironment::scaled(0.1));
    view->resize(800, 500);
    view->show();
    // The PTZ pad is created only after a delay, so right after show() there is none.
    EXPECT_EQ(view->ptzPad(), nullptr) << "no pad before the delay";

    // Waits up to 60 s for the live marker together with a positive frame rate, and dumps the log
    // on timeout.
    ASSERT_TRUE(vtltest::waitUntil([&] { return view->barTexts().live == "● 实时" && view->player()->fps() > 0; }, 60s))
        << log.messages().join('\n').toStdString();
    const Bar bar = view->barTexts();
    // The resolution is that of the decoded picture (320×240). It is not the 1920x1080 the
    // selected profile reports in the log line below.
    EXPECT_EQ(bar.resolution, "320×240");
    EXPECT_NE(bar.fps, "0 fps");
    EXPECT_EQ(bar.credentialsWarning, "");
    // The first profile-selection log line names the main profile with its reported size, followed
    // by the server address it resolved to.
    EXPECT_EQ(log.messages().filter("ONVIF 选中").value(0),
              "ONVIF 选中 profile「mainStream」1920x1080（主码流）" + livetest::rtspAddress(server));

    ASSERT_TRUE(vtltest::waitUntil([&] { return view->ptzPad() != nullptr; }, 30s));
    EXPECT_TRUE(view->ptzPad()->isExpanded());
    EXPECT_TRUE(view->ptzPad()->isVisible());
    // Remembers how many requests the camera has seen so far, so only the PTZ traffic after this
    // point is counted.
    const int before = int(camera.requests().size());
    HoldButton* right = view->ptzPad()->holdButton(PTZController::Direction::Right);
    livetest::press(right);
    // Held until the move has gone out again: it repeats every 250 ms at this scale, and
    // stops by itself after 2.5 s.
    ASSERT_TRUE(vtltest::waitUntil([&] {
        const QStringList ops = camera.operations().mid(before);
        return ops.count("ContinuousMove") >= 2 || ops.contains("Stop");
    }, 30s));
    livetest::release(right);
    ASSERT_TRUE(vtltest::waitUntil([&] { return camera.operations().mid(before).contains("Stop"); }, 30s));
    const QList<OnvifFakeCamera::Request> requests = camera.requests().mid(before);
    QStringList ops;
    QList<double> moves;
    // Collects the operation names and the times of each ContinuousMove from the camera's recorded
    // requests.
    for (const OnvifFakeCamera::Request& r : requests) {
        ops << r.op;
        if (r.op == QLatin1String("ContinuousMove"))
            moves << r.time;
    }
    ASSERT_GE(moves.size(), 2) << ops.join(',').toStdString();
    // The second move came at least 0.24 s after the first. This matches the 250 ms repeat
    // interval at this scale, with a little slack.
    EXPECT_GE(moves[1] - moves[0], 0.24) << "repeated an interval after the first";
    // Even if the release and the automatic stop after 2.5 s both happen, the camera gets a single
    // Stop.
    EXPECT_EQ(ops.count("Stop"), 1);

    // "停止" leaves the bar and an idle picture with no overlay.
    view->stopButton()->click();
    // Stopping leaves the player idle, clears the live marker and shows no overlay.
    EXPECT_EQ(view->player()->state().kind, Kind::idle);
    EXPECT_EQ(view->barTexts().live, "");
    EXPECT_EQ(view->overlay()->state().kind, StreamOverlayState::Kind::None);
}

TEST_F(SinglePlayerLive, LeavingBeforeTheDelayPreparesNothingAndStopsThePlayer)
{
    // The RTSP address is set directly, so the stream can start without any ONVIF request. Any
    // request the camera does see can only come from the PTZ check after the delay.
    CameraDevice device = livetest::onvifCamera("门口", camera.deviceURL());
    device.rtspURL = livetest::rtspAddress(server);
    SinglePlayerView view(device, store.get(), nullptr, LiveEnvironment::scaled(0.2));  // 300 ms
    view.resize(800, 500);
    view.show();
    // Leave as soon as the stream is under way: waiting for its first picture could
    // outlast the delay on a busy machine.
    ASSERT_TRUE(vtltest::waitUntil([&] { return view.player()->state().kind != Kind::idle; }, 30s));
    ASSERT_TRUE(camera.requests().isEmpty()) << camera.operations().join(',').toStdString();
    // Hiding the view stops the player at once.
    view.hide();
    EXPECT_EQ(view.player()->state().kind, Kind::idle);
    // 800 ms is well past the 300 ms delay. With still no requests and no pad, hiding also
    // cancelled the pending PTZ preparation.
    vtltest::spinFor(800ms);
    EXPECT_TRUE(camera.requests().isEmpty()) << camera.operations().join(',').toStdString();
    EXPECT_EQ(view.ptzPad(), nullptr);
}

}  // namespace
