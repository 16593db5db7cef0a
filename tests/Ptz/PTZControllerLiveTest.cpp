// The PTZ controller and its self-test through the real ONVIF client and capability
// cache against the fake camera, judged by the camera's own request timeline.
#include "Onvif/CapabilityStore.h"
#include "Ptz/PTZController.h"
#include "../Onvif/OnvifFakeCamera.h"
#include "PTZFakes.h"

#include <QDateTime>

#include <functional>

#include <gtest/gtest.h>

using namespace ptztest;
using namespace std::chrono_literals;

namespace {

// The fake camera is started with these credentials and the device carries the same ones, so
// correctly signed requests show auth "ok".
const QString kUser = QStringLiteral("admin");
const QString kPassword = QStringLiteral("s3cret");

class PTZControllerLive : public ::testing::Test {
protected:
    OnvifFakeCamera camera;
    std::unique_ptr<PTZController> controller;
    int preparedUpTo = 0;  // requests of the capability probe and prepare()

    bool startCamera(const QStringList& script = {})
    {
        // Each script entry becomes its own --script pair after the credentials; for example,
        // {"GotoHomePosition=fault"} adds one pair.
        QStringList arguments{"--user", kUser, "--password", kPassword};
        for (const QString& entry : script)
            arguments << "--script" << entry;
        return camera.start(arguments);
    }

    CameraDevice device() const
    {
        CameraDevice d = onvifCamera(camera.deviceURL().toString());
        d.username = kUser;
        d.password = kPassword;
        return d;
    }

    // A steerable controller over the process's capability cache.
    bool ready(const QStringList& script = {}, double timeScale = 0.1)
    {
        if (!startCamera(script))
            return false;
        controller = std::make_unique<PTZController>(device());
        controller->setTimeScale(timeScale);
        // Fails unless prepare() calls back within 60 s and leaves the controller enabled; the
        // default time scale of 0.1 makes the controller's scaled waits a tenth as long.
        bool done = false;
        controller->prepare([&] { done = true; });
        if (!vtltest::waitUntil([&] { return done; }, 60s) || !controller->enabled())
            return false;
        // Requests up to here belong to probing and preparing; sinceReady() and the settle helpers
        // count only what follows.
        preparedUpTo = int(camera.requests().size());
        return true;
    }

    QList<OnvifFakeCamera::Request> sinceReady() const { return camera.requests().mid(preparedUpTo); }

    static QStringList ops(const QList<OnvifFakeCamera::Request>& requests)
    {
        QStringList out;
        for (const auto& r : requests)
            out.append(r.op);
        return out;
    }

    bool idle()
    {
        // Idle means not moving and showing the ready status text, both reached within 30 s.
        return vtltest::waitUntil(
            [&] { return !controller->moving() && controller->statusText() == QStringLiteral("就绪"); }, 30s);
    }

    // The camera has seen every request sent so far and nothing more arrives.
    // Waits for at least the given number of requests since ready(), then until no more arrive.
    QList<OnvifFakeCamera::Request> settled(int atLeast = 1)
    {
        return settledAfter([&] { return sinceReady().size() >= atLeast; });
    }
    // The same once the camera has seen `count` requests of `op` since ready(): a request the
    // controller sends after it went idle (a release's Stop) may still be on its way.
    QList<OnvifFakeCamera::Request> settledWith(const QString& op, int count)
    {
        return settledAfter([&] { return ops(sinceReady()).count(op) >= count; });
    }
    QList<OnvifFakeCamera::Request> settledAfter(const std::function<bool()>& arrived)
    {
        // The result of this wait is not checked: on a timeout it still falls through to the quiet
        // check and returns whatever has arrived.
        vtltest::waitUntil(arrived, 30s);
        int seen = -1;
        // Reads the request count every 150 ms and stops on the first read that matches the one
        // before; counts 5, 7, 7 stop at the third read. After 60 rounds, about 9 s, it returns
        // anyway.
        for (int round = 0; round < 60; ++round) {
            const int now = int(camera.requests().size());
            if (now == seen)
                break;
            seen = now;
            vtltest::spinFor(150ms);
        }
        return sinceReady();
    }
};

TEST_F(PTZControllerLive, HoldingForThirtySecondsStopsItselfAtTwentyFive)
{
    ASSERT_TRUE(ready()) << camera.output().toStdString();
    LogTail log(QStringLiteral("PTZ"));
    // The camera stamps requests with the wall clock; the hold starts no later than this.
    const double pressed = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    controller->startMove(PTZController::Direction::Right);
    // Held past the cap (30 s scaled): the controller ends the move itself, and the late
    // release finds nothing more to stop.
    ASSERT_TRUE(vtltest::waitUntil([&] { return !controller->moving(); }, 60s));
    controller->stopMove();
    ASSERT_TRUE(idle());
    // Waits for the single Stop, which can reach the camera after moving() has already turned
    // false.
    const auto requests = settledWith(QStringLiteral("Stop"), 1);

    QList<double> moves;
    for (const auto& r : requests) {
        // Every request after preparing must be authenticated.
        EXPECT_EQ(r.auth, QStringLiteral("ok"));
        if (r.op != QLatin1String("ContinuousMove"))
            continue;
        // Each repeat must carry the same PT3S timeout and the same pan of 0.5 with no tilt.
        EXPECT_TRUE(r.body.contains(QStringLiteral("<tptz:Timeout>PT3S</tptz:Timeout>")));
        EXPECT_TRUE(r.body.contains(QStringLiteral("<tptz:PanTilt x=\"0.5000\" y=\"0.0000\"")));
        moves.append(r.time);
    }
    // Ten with instant answers; slow answers fit fewer into the cap, never more. The first
    // interval ends nine intervals before the cap, so even slow answers repeat the move.
    ASSERT_GE(moves.size(), 2);
    ASSERT_LE(moves.size(), 10);
    // Consecutive moves must be at least 0.24 s apart on the camera's clock, which rules out
    // back-to-back repeats.
    for (int i = 1; i < moves.size(); ++i)
        EXPECT_GE(moves[i] - moves[i - 1], 0.24) << i;
    const QStringList sent = ops(requests);
    // There must be exactly one Stop: the controller's own, with the late stopMove() adding none.
    EXPECT_EQ(sent.count(QStringLiteral("Stop")), 1);
    const int stop = int(sent.indexOf(QStringLiteral("Stop")));
    EXPECT_GT(stop, sent.lastIndexOf(QStringLiteral("ContinuousMove")));
    // At the 0.1 time scale the 25 s cap becomes 2.5 s, so the Stop may not arrive sooner than
    // that after the press.
    EXPECT_GE(requests[stop].time - pressed, 2.5);
    // The auto-stop must leave this warning in the tail opened before the press.
    EXPECT_TRUE(log.lines().contains("warn 门口 单次移动已达 25s 上限，自动停止（可能是松开事件丢失）"));
}

TEST_F(PTZControllerLive, QuickReleasesEachEndWithAStop)
{
    ASSERT_TRUE(ready()) << camera.output().toStdString();

    controller->startMove(PTZController::Direction::Up);
    // Releases at once; the check below allows either no ContinuousMove or one before the Stop.
    controller->stopMove();
    ASSERT_TRUE(idle());
    QStringList sent = ops(settledWith(QStringLiteral("Stop"), 1));
    EXPECT_LE(sent.count(QStringLiteral("ContinuousMove")), 1);
    EXPECT_EQ(sent.count(QStringLiteral("Stop")), 1);

    // Moves the window start past the first round, so the next checks see only the requests of the
    // two holds.
    preparedUpTo = int(camera.requests().size());
    controller->startMove(PTZController::Direction::Left);
    // Two short holds back to back, each released before the next press.
    vtltest::spinFor(30ms);
    controller->stopMove();
    controller->startMove(PTZController::Direction::Down);
    vtltest::spinFor(60ms);
    controller->stopMove();
    ASSERT_TRUE(idle());
    sent = ops(settledWith(QStringLiteral("Stop"), 2));
    // Status reads are removed so the order check sees only motion requests, which must end in a
    // Stop.
    sent.removeAll(QStringLiteral("GetStatus"));
    EXPECT_EQ(sent.count(QStringLiteral("Stop")), 2) << sent.join(',').toStdString();
    EXPECT_EQ(sent.last(), QStringLiteral("Stop")) << sent.join(',').toStdString();
}

TEST_F(PTZControllerLive, ZoomHomeAndPresetsSendTheirRequests)
{
    // The scripted fault makes the camera fail GotoHomePosition.
    ASSERT_TRUE(ready({"GotoHomePosition=fault"})) << camera.output().toStdString();
    // The camera's automatic slots are hidden.
    ASSERT_EQ(controller->presets().size(), 1);
    EXPECT_EQ(controller->presets().first().name, QStringLiteral("门口"));

    // zoom(1) must send exactly one request after preparing and nothing else.
    controller->zoom(1);
    ASSERT_TRUE(idle());
    auto requests = settled();
    ASSERT_EQ(ops(requests), QStringList{"ContinuousMove"});
    EXPECT_TRUE(requests[0].body.contains(QStringLiteral("<tptz:PanTilt x=\"0.0000\" y=\"0.0000\"")));
    EXPECT_TRUE(requests[0].body.contains(QStringLiteral("<tptz:Zoom x=\"0.5000\"")));
    EXPECT_TRUE(requests[0].body.contains(QStringLiteral("<tptz:Timeout>PT1S</tptz:Timeout>")));

    // Each step adds the requests it consumed to preparedUpTo, so the next settled() counts only
    // that step's requests.
    preparedUpTo += requests.size();
    controller->goHome();
    ASSERT_TRUE(idle());
    requests = settled(3);
    // After the faulted GotoHomePosition, the controller must follow with an AbsoluteMove to pan
    // 0, tilt 0 that leaves zoom untouched, then a GetStatus at least 0.15 s later.
    ASSERT_EQ(ops(requests), (QStringList{"GotoHomePosition", "AbsoluteMove", "GetStatus"}));
    EXPECT_TRUE(requests[1].body.contains(QStringLiteral("<tptz:PanTilt x=\"0.0000\" y=\"0.0000\"")));
    EXPECT_FALSE(requests[1].body.contains(QStringLiteral("<tptz:Zoom")));
    EXPECT_GE(requests[2].time - requests[1].time, 0.15);
    // The fault is absorbed: no error remains and the position reads as home.
    EXPECT_TRUE(controller->lastError() == std::nullopt);
    EXPECT_EQ(controller->position(), QStringLiteral("pan 0.000  tilt 0.000"));

    preparedUpTo += requests.size();
    controller->gotoPreset(controller->presets().first());
    requests = settled(2);
    ASSERT_EQ(ops(requests), (QStringList{"GotoPreset", "GetStatus"}));  // recall, then the re-read
    EXPECT_TRUE(requests[0].body.contains(QStringLiteral("<tptz:PresetToken>1</tptz:PresetToken>")));

    preparedUpTo += requests.size();
    controller->saveCurrentAsPreset(QStringLiteral("位置"));
    // Waits for the second preset before settling; the requests must be a SetPreset followed by a
    // GetPresets.
    ASSERT_TRUE(vtltest::waitUntil([&] { return controller->presets().size() == 2; }, 30s));
    requests = settled(2);
    ASSERT_EQ(ops(requests), (QStringList{"SetPreset", "GetPresets"}));
    // The requested name gets a 2 appended, both in the request and in the refreshed list.
    EXPECT_TRUE(requests[0].body.contains(QStringLiteral("<tptz:PresetName>位置2</tptz:PresetName>")));
    EXPECT_EQ(controller->presets().last().name, QStringLiteral("位置2"));
}

TEST_F(PTZControllerLive, PrepareWaitsForTheProbeOfAnotherCaller)
{
    // The camera answers GetServices only after 0.4 s, which keeps the first probe in flight while
    // the controller prepares.
    ASSERT_TRUE(startCamera({"GetServices=delay:0.4"})) << camera.output().toStdString();
    const CameraDevice cam = device();
    QObject context;
    bool probed = false;
    // This caller starts the probe; context is the receiver for its callback and lives to the end
    // of the test.
    CapabilityStore::shared().ensure(cam, false, &context, [&](std::optional<OnvifCapabilities>) { probed = true; });
    ASSERT_TRUE(CapabilityStore::shared().probing().contains(cam.id));

    PTZController waiting(cam);
    bool done = false;
    // prepare() on this controller must wait for the running probe and reuse its answer: the
    // camera must see a single GetServices.
    waiting.prepare([&] { done = true; });
    ASSERT_TRUE(vtltest::waitUntil([&] { return done; }, 60s));
    EXPECT_TRUE(probed);
    EXPECT_EQ(waiting.statusText(), QStringLiteral("就绪"));
    EXPECT_EQ(waiting.profileToken(), QStringLiteral("Profile_1"));
    EXPECT_EQ(ops(camera.requests()).count(QStringLiteral("GetServices")), 1);
}

TEST_F(PTZControllerLive, SelfTestMovesTheHeadAndPutsItBack)
{
    ASSERT_TRUE(startCamera()) << camera.output().toStdString();
    PTZController tester(device());
    // At the 0.1 scale, the self-test's waits run ten times faster.
    tester.setTimeScale(0.1);
    LogTail log(QStringLiteral("PTZ自测"));
    bool done = false;
    tester.runSelfTest([&] { done = true; });
    ASSERT_TRUE(vtltest::waitUntil([&] { return done; }, 60s));
    const QStringList lines = log.lines();
    QStringList steps;
    for (const QString& line : lines) {
        // Drops everything up to the first space, the level word such as info, leaving the
        // message.
        const QString message = line.section(QLatin1Char(' '), 1);
        // Records each of the six marks once, in the order in which they first start a message; a
        // repeated mark keeps its first place.
        for (const QString& mark : QStringList{"①", "②", "③", "④", "⑤", "⑥"})
            if (message.startsWith(mark) && !steps.contains(mark))
                steps.append(mark);
    }
    // All six steps must appear, in order.
    EXPECT_EQ(steps, (QStringList{"①", "②", "③", "④", "⑤", "⑥"})) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.filter("③ ✅ 云台确实移动了").isEmpty()) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.filter("④ ✅ 变焦确实生效").isEmpty()) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("info ⑤ 预置位 1 个：门口"));
    EXPECT_FALSE(lines.filter("⑥ ✅ 已复位").isEmpty()) << lines.join('\n').toStdString();
    // The closing banner must be the last line and must report the head as movable.
    EXPECT_EQ(lines.last(), QStringLiteral("info ═══ 云台自测结束（可移动=true）═══"));
    for (const auto& r : camera.requests()) {
        // The camera's clock is the one thing asked without a token.
        EXPECT_EQ(r.auth, r.op == "GetSystemDateAndTime" ? QStringLiteral("none") : QStringLiteral("ok"))
            << r.op.toStdString();
    }
}

}  // namespace
