/*
 * Drives EventMonitor, through a Rig, against an OnvifFakeCamera process. The fake records each
 * request it receives with its operation, path, action, authentication result and time. Each test
 * starts or syncs devices, waits with waitUntil on the Rig's state or on the fake's requests, and
 * then compares phases, "phase|detail" history strings, log lines and request sequences. The scale
 * given to the Rig and the fake's hold scale shrink the monitor's and the camera's times together.
 */
#include "EventTestKit.h"

#include <QElapsedTimer>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using eventtest::LogProbe;
using eventtest::requestsOf;
using eventtest::Rig;
using Phase = EventMonitor::SubscriptionState::Phase;

// A constructor cannot ASSERT, so it records whether the fake started in started, and each test
// checks that first.
struct Camera {
    OnvifFakeCamera fake;
    bool started = false;
    explicit Camera(QStringList arguments = {"--hold-scale", "0.02"}) { started = fake.start(arguments); }
};

// Collects the path of each request the fake recorded for op, in the order the fake recorded them.
QStringList pullPaths(const OnvifFakeCamera& fake, const QString& op)
{
    return eventtest::requestFields(fake, op, &OnvifFakeCamera::Request::path);
}

TEST(EventMonitor, SubscribesPullsIntoTheStoreAndUnsubscribesOnStop)
{
    Camera camera;
    ASSERT_TRUE(camera.started) << camera.fake.output().toStdString();
    Rig rig(0.02);
    LogProbe log;
    const CameraDevice device = eventtest::onvifDevice(camera.fake.deviceURL(), "前门");
    rig.watched = device.id;
    // All four in force before the subscription, so its first pull takes them together.
    ASSERT_TRUE(camera.fake.commandInForce("queue motion true Initialized"));
    ASSERT_TRUE(camera.fake.commandInForce("queue motion true"));
    ASSERT_TRUE(camera.fake.commandInForce("queue people true Changed 2024-05-01T08:00:01"));
    ASSERT_TRUE(camera.fake.commandInForce("queue motion true"));  // no change within 60 s: absorbed
    const QDateTime before = QDateTime::currentDateTime();
    // sync starts the device at once, so the phase is already Probing before the camera has
    // answered anything.
    rig.monitor->sync({device});
    EXPECT_EQ(rig.state(device.id).phase, Phase::Probing);
    // Four queued notifications must yield two recorded events, which the log line checked below
    // confirms.
    ASSERT_TRUE(vtltest::waitUntil([&] { return rig.state(device.id).received == 2; }, 30s))
        << rig.details().join('\n').toStdString();
    const EventMonitor::SubscriptionState state = rig.state(device.id);
    EXPECT_EQ(state.phase, Phase::Active);
    EXPECT_EQ(state.detail, "订阅地址 127.0.0.1");
    EXPECT_GE(state.lastReceivedAt, before);
    EXPECT_EQ(state.reconnects, 0);
    // Each history entry is a phase label and its detail, joined by "|": probing, subscribing,
    // then subscribed.
    EXPECT_EQ(rig.details().mid(0, 3),
              QStringList({"检测能力|检测设备能力…", "建立订阅|建立订阅…", "订阅中|订阅地址 127.0.0.1"}));

    ASSERT_EQ(rig.store->events().size(), 2);
    // Events are listed newest first, so people, queued third, comes before motion.
    EXPECT_EQ(rig.store->events()[0].kind, CameraEventKind::People);
    EXPECT_GE(rig.store->events()[0].timestamp, before);  // a zone-less time is the arrival time
    EXPECT_EQ(rig.store->events()[1].kind, CameraEventKind::Motion);
    EXPECT_EQ(rig.store->events()[1].deviceID, device.id);

    const QStringList lines = log.messages();
    const QString pullPoint = "/onvif/pullpoint/1";
    EXPECT_EQ(lines.mid(0, 2), QStringList({"为 前门 启动事件订阅", "前门 事件订阅建立 → 127.0.0.1：" + pullPoint}));
    EXPECT_TRUE(lines.contains("前门 拉取到 4 条通知，记录 2 条")) << lines.join('\n').toStdString();

    // stop removes the device's state at once, while its Unsubscribe reaches the camera later.
    rig.monitor->stop(device.id);
    EXPECT_FALSE(rig.monitor->states().contains(device.id));
    ASSERT_TRUE(vtltest::waitUntil([&] { return !requestsOf(camera.fake, "Unsubscribe").isEmpty(); }));
    EXPECT_EQ(pullPaths(camera.fake, "Unsubscribe"), QStringList{pullPoint});
    // The pause lets any late answer arrive, to show none of them puts the state back.
    vtltest::spinFor(200ms);
    EXPECT_FALSE(rig.monitor->states().contains(device.id));  // nothing late writes the row again
}

TEST(EventMonitor, ResubscribeGivesThePullPointBackOnce)
{
    Camera camera;
    ASSERT_TRUE(camera.started);
    Rig rig(0.02);
    LogProbe log;
    const CameraDevice device = rig.startWatched(camera.fake.deviceURL(), "前门");
    ASSERT_TRUE(vtltest::waitUntil([&] { return !requestsOf(camera.fake, "PullMessages").isEmpty(); }, 30s));
    // The panel's "重订阅": stop, then start at once.
    rig.monitor->stop(device.id);
    rig.monitor->start(device);
    ASSERT_TRUE(vtltest::waitUntil(
        [&] {
            return !requestsOf(camera.fake, "Unsubscribe").isEmpty()
                && pullPaths(camera.fake, "PullMessages").contains("/onvif/pullpoint/2");
        },
        30s))
        << log.messages().join('\n').toStdString();
    // Anything the new run gave back it would have given back before subscribing.
    EXPECT_EQ(pullPaths(camera.fake, "Unsubscribe"), QStringList{"/onvif/pullpoint/1"});
    EXPECT_EQ(requestsOf(camera.fake, "CreatePullPointSubscription").size(), 2);
    // The stop gave the old pull point back itself, so the new run logs no left-over give-back.
    EXPECT_TRUE(log.messages().filter("退订上次运行留下的订阅").isEmpty()) << log.messages().join('\n').toStdString();
    rig.monitor->stop(device.id);
}

TEST(EventMonitor, PullsAreOneScaledSecondApart)
{
    // A hold scale of 0 answers empty pulls at once, so any spacing between pulls comes from the
    // monitor.
    Camera camera({"--hold-scale", "0"});
    ASSERT_TRUE(camera.started);
    Rig rig(0.1);  // pulls 100 ms apart
    const CameraDevice device = rig.startWatched(camera.fake.deviceURL(), "前门");
    ASSERT_TRUE(vtltest::waitUntil([&] { return requestsOf(camera.fake, "PullMessages").size() >= 6; }, 30s));
    rig.monitor->stop(device.id);
    // Pulls start at least 100 ms apart, and one starts only once the one before has its
    // answer. The camera sees each when it arrives, however late: the first before the
    // second started, the last after it started itself, so n pulls span at least n - 2
    // spacings, whatever the delays on the way.
    const auto pulls = requestsOf(camera.fake, "PullMessages");
    // For example, six recorded pulls must span at least 0.4 s from the first to the last.
    EXPECT_GE(pulls.back().time - pulls.front().time, 0.1 * double(pulls.size() - 2)) << pulls.size();
}

TEST(EventMonitor, RenewsInTheFirstPullAfterTheRenewalAge)
{
    Camera camera({"--hold-scale", "0.01"});
    ASSERT_TRUE(camera.started);
    Rig rig(0.01);  // renewal after 2.4 s
    LogProbe log;
    const CameraDevice device = rig.startWatched(camera.fake.deviceURL(), "前门");
    ASSERT_TRUE(log.waitFor("前门 事件订阅已续订", 60s));
    rig.monitor->stop(device.id);
    const double subscribed = requestsOf(camera.fake, "CreatePullPointSubscription").front().time;
    const double renewed = requestsOf(camera.fake, "Renew").front().time;
    // The first Renew comes no earlier than 2.4 s after the subscription was made.
    EXPECT_GE(renewed - subscribed, 2.4);
    // The pull just before the renewal began after the age was reached, or ended after it.
    const auto pulls = requestsOf(camera.fake, "PullMessages");
    int before = 0;
    for (const auto& p : pulls)
        before += p.time < renewed;
    // At least two pulls came before the renewal, so the renewal rode on a pull after the age was
    // reached rather than on the first one.
    EXPECT_GE(before, 2);
    EXPECT_EQ(requestsOf(camera.fake, "Renew").front().path, "/onvif/pullpoint/1");
}

TEST(EventMonitor, FailedSubscriptionsBackOffAndCountReconnects)
{
    // Every CreatePullPointSubscription faults, so the loop only ever fails and retries.
    Camera camera({"--script", "CreatePullPointSubscription=fault"});
    ASSERT_TRUE(camera.started);
    Rig rig(0.01);
    LogProbe log;
    const CameraDevice device = rig.startWatched(camera.fake.deviceURL(), "前门");
    // Eight history entries cover the probe, the first subscribe and three failed retries.
    ASSERT_TRUE(vtltest::waitUntil([&] { return rig.history.size() >= 8; }, 30s));
    const QString fault = "SOAP Fault: Scripted failure of CreatePullPointSubscription";
    const QStringList details = rig.details();
    EXPECT_EQ(details.mid(0, 8), QStringList({"检测能力|检测设备能力…", "建立订阅|建立订阅…", "订阅失败|" + fault,
                                              "建立订阅|第 1 次重连…", "订阅失败|" + fault, "建立订阅|第 2 次重连…",
                                              "订阅失败|" + fault, "建立订阅|第 3 次重连…"}))
        << details.join('\n').toStdString();
    QList<int> reconnects;
    for (const auto& s : rig.history) {
        if (s.phase == Phase::Failed)
            reconnects << s.reconnects;
    }
    // Each Failed state carries the reconnect count so far, rising by one per failure.
    EXPECT_EQ(reconnects.mid(0, 3), (QList<int>{1, 2, 3}));
    const QStringList warnings = log.messages().filter("事件订阅中断");
    ASSERT_GE(warnings.size(), 3);
    // The wait named in each warning doubles, 2s then 4s then 8s.
    EXPECT_EQ(warnings.mid(0, 3), QStringList({"前门 事件订阅中断：" + fault + "；2s 后重连",
                                               "前门 事件订阅中断：" + fault + "；4s 后重连",
                                               "前门 事件订阅中断：" + fault + "；8s 后重连"}));
    rig.monitor->stop(device.id);
}

TEST(EventMonitor, FailedPullWaitsTwoSecondsAndGivesItsPullPointBack)
{
    // With two subscription slots, pull points left open would soon be refused.
    Camera camera({"--script", "PullMessages=fault", "--max-subscriptions", "2"});
    ASSERT_TRUE(camera.started);
    Rig rig(0.01);
    LogProbe log;
    const CameraDevice device = rig.startWatched(camera.fake.deviceURL(), "前门");
    ASSERT_TRUE(vtltest::waitUntil([&] { return requestsOf(camera.fake, "PullMessages").size() >= 4; }, 30s))
        << log.messages().join('\n').toStdString();
    rig.monitor->stop(device.id);
    // Each failed pull is followed by a new subscription, so each pull lands on the next pull
    // point.
    const QStringList pulled = pullPaths(camera.fake, "PullMessages");
    EXPECT_EQ(pulled.mid(0, 4), QStringList({"/onvif/pullpoint/1", "/onvif/pullpoint/2", "/onvif/pullpoint/3",
                                             "/onvif/pullpoint/4"}));
    // The failed ones are given back in turn, each on a connection of its own, and so may
    // reach the camera in another order (the stop's give-back of the fourth among them).
    const QStringList failed{"/onvif/pullpoint/1", "/onvif/pullpoint/2", "/onvif/pullpoint/3"};
    ASSERT_TRUE(vtltest::waitUntil([&] {
        const QStringList given = pullPaths(camera.fake, "Unsubscribe");
        return std::all_of(failed.begin(), failed.end(), [&](const QString& path) { return given.contains(path); });
    })) << pullPaths(camera.fake, "Unsubscribe").join(' ').toStdString();
    const QStringList given = pullPaths(camera.fake, "Unsubscribe");
    // Each failed pull point is given back exactly once.
    for (const QString& path : failed)
        EXPECT_EQ(given.count(path), 1) << path.toStdString();
    const QString fault = "SOAP Fault: Scripted failure of PullMessages";
    EXPECT_EQ(log.messages().filter("事件订阅中断").first(), "前门 事件订阅中断：" + fault + "；2s 后重连");
    // A failed pull goes through the same reconnect path as a failed subscription.
    EXPECT_TRUE(rig.details().contains("建立订阅|第 1 次重连…"));
}

TEST(EventMonitor, SyncRemovalAndStopAllUnsubscribe)
{
    Camera camera;
    ASSERT_TRUE(camera.started);
    Rig rig(0.02);
    LogProbe log;
    const CameraDevice front = eventtest::onvifDevice(camera.fake.deviceURL(), "前门");
    const CameraDevice back = eventtest::onvifDevice(camera.fake.deviceURL(), "后院");
    rig.monitor->sync({front, back});
    ASSERT_TRUE(rig.waitForPhase(front.id, Phase::Active));
    ASSERT_TRUE(rig.waitForPhase(back.id, Phase::Active));
    // A sync without front stops front alone, while back stays subscribed.
    rig.monitor->sync({back});
    EXPECT_FALSE(rig.monitor->states().contains(front.id));
    EXPECT_TRUE(log.contains("设备已移除，停止事件订阅"));
    EXPECT_TRUE(log.waitFor("前门 已退订"));
    // Only front's Unsubscribe has been sent at this point.
    EXPECT_EQ(requestsOf(camera.fake, "Unsubscribe").size(), 1);

    QElapsedTimer clock;
    clock.start();
    rig.monitor->stopAll();
    // stopAll waits for its Unsubscribe answers, at most one second.
    EXPECT_TRUE(rig.monitor->outstandingRequests() == 0 || clock.elapsed() >= EventMonitor::kStopAllWaitMs);
    // back's Unsubscribe may reach the camera after stopAll has returned.
    ASSERT_TRUE(vtltest::waitUntil([&] { return requestsOf(camera.fake, "Unsubscribe").size() == 2; }));
    // stopAll reports one device, since front was already gone.
    EXPECT_TRUE(log.contains("停止全部事件订阅（1 台）"));
    EXPECT_TRUE(rig.monitor->states().isEmpty());
}

TEST(EventMonitor, DeviceCases)
{
    // The fake offers no events service, so probing ends in Unsupported.
    Camera camera({"--no-events"});
    ASSERT_TRUE(camera.started);
    Rig rig(0.02);
    LogProbe log;
    CameraDevice plain = eventtest::onvifDevice(camera.fake.deviceURL(), "无事件");
    CameraDevice rtsp = eventtest::onvifDevice(QUrl(), "流");
    rtsp.protocolType = CameraDevice::ProtocolType::Rtsp;
    rtsp.rtspURL = "rtsp://127.0.0.1:1/s";
    CameraDevice disabled = eventtest::onvifDevice(camera.fake.deviceURL(), "停用");
    disabled.enabled = false;
    CameraDevice noAddress = eventtest::onvifDevice(QUrl("not a url"), "无地址");

    rig.monitor->sync({plain, rtsp, disabled, noAddress});
    // Only enabled ONVIF devices are subscribed. One with an unusable address is still subscribed
    // and ends Unsupported, while the RTSP device and the disabled one are not.
    EXPECT_EQ(rig.monitor->subscribedDevices(), (QSet<QUuid>{plain.id, noAddress.id}));
    ASSERT_TRUE(rig.waitForPhase(plain.id, Phase::Unsupported));
    EXPECT_EQ(rig.state(plain.id).detail, "设备未提供事件服务");
    ASSERT_TRUE(rig.waitForPhase(noAddress.id, Phase::Unsupported));
    EXPECT_EQ(rig.state(noAddress.id).detail, "没有可用的 ONVIF 地址");
    ASSERT_TRUE(log.waitFor("无事件 不支持事件订阅：" + rig.capabilities->capabilities().value(plain.id).summary()));
    // An ended loop stays: later syncs leave it alone.
    rig.monitor->sync({plain, rtsp, disabled, noAddress});
    EXPECT_EQ(rig.state(plain.id).phase, Phase::Unsupported);

    // start ignores an RTSP device.
    rig.monitor->start(rtsp);
    EXPECT_FALSE(rig.monitor->subscribedDevices().contains(rtsp.id));
    // start runs a disabled device anyway. Only the next sync stops it, logging one more removal.
    rig.monitor->start(disabled);
    EXPECT_EQ(rig.state(disabled.id).phase, Phase::Probing);
    const int removals = log.messages().count("设备已移除，停止事件订阅");
    rig.monitor->sync({plain, rtsp, disabled, noAddress});
    EXPECT_FALSE(rig.monitor->subscribedDevices().contains(disabled.id));
    EXPECT_EQ(log.messages().count("设备已移除，停止事件订阅"), removals + 1);
}

TEST(EventMonitor, FailedProbeIsRetriedAndEditedCredentialsRestartTheLoop)
{
    Camera camera({"--user", "admin", "--password", "right", "--hold-scale", "0.02"});
    ASSERT_TRUE(camera.started);
    Rig rig(0.01);
    LogProbe log;
    CameraDevice device = eventtest::onvifDevice(camera.fake.deviceURL(), "前门", "admin", "wrong");
    rig.watched = device.id;
    rig.monitor->sync({device});
    // A wrong password fails the probe, which is retried with reconnects counted instead of being
    // taken as Unsupported.
    ASSERT_TRUE(vtltest::waitUntil([&] { return rig.state(device.id).reconnects >= 2; }, 30s))
        << rig.details().join('\n').toStdString();
    EXPECT_NE(rig.state(device.id).phase, Phase::Unsupported);
    EXPECT_TRUE(rig.details().contains("检测能力|第 1 次重连…"));
    EXPECT_TRUE(rig.details().filter("订阅失败|").size() >= 2);
    // A failed probe never goes on to subscribe.
    EXPECT_TRUE(requestsOf(camera.fake, "CreatePullPointSubscription").isEmpty());

    device.password = "right";
    // A sync with a changed password restarts the loop with reconnects back at 0.
    rig.monitor->sync({device});
    ASSERT_TRUE(rig.waitForPhase(device.id, Phase::Active)) << rig.details().join('\n').toStdString();
    EXPECT_EQ(rig.state(device.id).reconnects, 0);
    EXPECT_EQ(requestsOf(camera.fake, "CreatePullPointSubscription").front().auth, "ok");
    rig.monitor->stop(device.id);
}

TEST(EventMonitor, SubscriptionGrantedAfterTheStopIsGivenBack)
{
    // The camera delays its subscription answer by 0.5 s, so the stop lands while the request is
    // still open.
    Camera camera({"--script", "CreatePullPointSubscription=delay:0.5"});
    ASSERT_TRUE(camera.started);
    Rig rig(0.02);
    const CameraDevice device = eventtest::onvifDevice(camera.fake.deviceURL(), "前门");
    rig.watched = device.id;
    // Stopped in the turn after the subscribe request went out: its answer is posted after
    // the stop, however soon the camera grants it.
    bool stopped = false;
    // The queued connection stops the device in the event-loop turn after it first reports
    // Subscribing.
    QObject::connect(
        rig.monitor.get(), &EventMonitor::statesChanged, rig.monitor.get(),
        [&] {
            if (stopped || rig.state(device.id).phase != Phase::Subscribing)
                return;
            stopped = true;
            rig.monitor->stop(device.id);
            // The state is gone at once, before the subscription's answer arrives.
            EXPECT_FALSE(rig.monitor->states().contains(device.id));
        },
        Qt::QueuedConnection);
    rig.monitor->start(device);
    ASSERT_TRUE(vtltest::waitUntil([&] { return stopped; }, 30s)) << rig.details().join('\n').toStdString();
    ASSERT_TRUE(vtltest::waitUntil(
        [&] { return !requestsOf(camera.fake, "CreatePullPointSubscription").isEmpty(); }, 30s));
    // The pull point granted after the stop is given back, and it is never pulled.
    ASSERT_TRUE(vtltest::waitUntil([&] { return !requestsOf(camera.fake, "Unsubscribe").isEmpty(); }, 30s));
    EXPECT_EQ(pullPaths(camera.fake, "Unsubscribe"), QStringList{"/onvif/pullpoint/1"});
    EXPECT_TRUE(requestsOf(camera.fake, "PullMessages").isEmpty());
    EXPECT_FALSE(rig.monitor->states().contains(device.id));
}

TEST(EventMonitor, StopEndsTheHeldPullAtOnce)
{
    Camera camera({"--hold-scale", "1"});  // an empty pull is held 10 s
    ASSERT_TRUE(camera.started);
    Rig rig(0.02);
    const CameraDevice device = rig.startWatched(camera.fake.deviceURL(), "前门");
    ASSERT_TRUE(vtltest::waitUntil([&] { return !requestsOf(camera.fake, "PullMessages").isEmpty(); }, 30s));
    QElapsedTimer clock;
    clock.start();
    // stopAll does not wait out the held pull. It either has no requests left or has used up its
    // wait.
    rig.monitor->stopAll();
    EXPECT_TRUE(rig.monitor->outstandingRequests() == 0 || clock.elapsed() >= EventMonitor::kStopAllWaitMs);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !requestsOf(camera.fake, "Unsubscribe").isEmpty(); }));
    EXPECT_EQ(pullPaths(camera.fake, "Unsubscribe"), QStringList{"/onvif/pullpoint/1"});
}

}  // namespace
