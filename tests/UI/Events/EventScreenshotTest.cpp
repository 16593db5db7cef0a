// Renders the event screens as a user would see them: the list with rows, the empty
// state, the channel panel in several phases and the banner. With VTL_SHOT_DIR set the
// pictures are kept there for a person to look at.
#include "EventScreenKit.h"

#include "UI/Events/ChannelStatusPanel.h"
#include "UI/Events/EventBannerView.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Phase = EventMonitor::SubscriptionState::Phase;

QString shotPath(const QTemporaryDir& dir, const QString& name)
{
    const QString folder = qEnvironmentVariableIsSet("VTL_SHOT_DIR") ? qEnvironmentVariable("VTL_SHOT_DIR") : dir.path();
    return folder + "/vtl-events-" + name + ".png";
}

// Distinct colours in the picture: a blank or single-colour grab is no rendering.
int colourCount(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

TEST(EventScreenshots, ListPanelAndBanner)
{
    QTemporaryDir shots;
    OnvifFakeCamera camera;
    ASSERT_TRUE(camera.start({"--hold-scale", "0.02"}));
    OnvifFakeCamera refusing;
    ASSERT_TRUE(refusing.start({"--script", "CreatePullPointSubscription=fault"}));
    eventscreen::Screen s;
    s.view->resize(960, 640);
    s.view->show();

    const QImage empty = s.view->grab().toImage();
    ASSERT_TRUE(empty.save(shotPath(shots, "empty")));
    EXPECT_GT(colourCount(empty), 4);

    CameraDevice live = uitest::makeDevice("前门");
    live.onvifURL = camera.deviceURL().toString();
    live.username.clear();
    live.password.clear();
    s.devices->add(live);
    CameraDevice failing = uitest::makeDevice("车库");
    failing.onvifURL = refusing.deviceURL().toString();
    failing.username.clear();
    failing.password.clear();
    s.devices->add(failing);
    s.add("<b>停用</b>", CameraDevice::ProtocolType::Onvif, false);
    s.add("后院", CameraDevice::ProtocolType::Rtsp);
    camera.command("queue motion true");
    s.view->panel()->resubscribe(live);
    s.view->panel()->resubscribe(failing);
    ASSERT_TRUE(vtltest::waitUntil([&] { return s.rig.state(live.id).received >= 1; }, 30s));
    ASSERT_TRUE(vtltest::waitUntil([&] { return s.rig.state(failing.id).reconnects >= 1; }, 30s));

    const CameraDevice yard = s.add("后院摄像头");
    s.offer(yard, "tns1:RuleEngine/PeopleDetector/People", true, {{"Rule", "R1"}, {"State", "true"}});
    s.offer(yard, "tns1:RuleEngine/TamperDetector/Tamper", false);
    s.offer(yard, "tns1:RuleEngine/LineDetector/LineCrossing", true, {{"Rule", "<i>线</i>"}});
    s.rig.store->markRead(s.rig.store->events().back());
    QApplication::processEvents();
    const QImage rows = s.view->grab().toImage();
    ASSERT_TRUE(rows.save(shotPath(shots, "list")));
    EXPECT_GT(colourCount(rows), 10);

    CameraEvent alert = s.rig.store->events().front();
    alert.deviceName = "前门";
    alert.kind = CameraEventKind::Intrusion;
    EventBannerView banner(alert, [] {}, [] {});
    banner.resize(banner.sizeHint());
    banner.show();
    QApplication::processEvents();
    const QImage card = banner.grab().toImage();
    ASSERT_TRUE(card.save(shotPath(shots, "banner")));
    EXPECT_LE(card.width(), EventBannerView::kMaxWidth * card.devicePixelRatio());
    s.rig.monitor->stopAll();
}

}  // namespace
