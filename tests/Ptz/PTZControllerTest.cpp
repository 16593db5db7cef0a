// The PTZ controller against a fake head: readiness, the held-move loop and its Stop
// rules, the movement verdict, zoom, home and presets. Intervals are scaled down.
#include "Ptz/PTZController.h"
#include "PTZFakes.h"

#include <gtest/gtest.h>

using namespace ptztest;
using namespace std::chrono_literals;

namespace {

// Fixture sharing one fake head and one capability source per test; each controller is built by
// make(), and clientsMade counts how often the controller asked its factory for a client.
class PTZControllerTest : public ::testing::Test {
protected:
    // Handed to the controller by the factory in make(); ready() swaps in a fresh one.
    std::shared_ptr<FakeHead> head = std::make_shared<FakeHead>();
    std::shared_ptr<FakeCapabilities> capabilities = std::make_shared<FakeCapabilities>();
    std::unique_ptr<PTZController> controller;
    int clientsMade = 0;

    // Every test starts from a record with a media and a PTZ service, two profiles and one PTZ
    // configuration.
    void SetUp() override { capabilities->record = ptzRecord(); }

    PTZController& make(const CameraDevice& device = onvifCamera(), double timeScale = 0.01)
    {
        // The factory ignores its address, credential and record arguments and returns whatever
        // head holds at call time, so a head swapped in by ready() is the one the new controller
        // steers.
        PTZControllerLinks links{capabilities, [this](const QUrl&, const QString&, const QString&,
                                                      const OnvifCapabilities&) -> std::shared_ptr<PTZOperations> {
                                     ++clientsMade;
                                     return head;
                                 }};
        controller = std::make_unique<PTZController>(device, links);
        // With the default 0.01 a 1.5 s wait becomes 15 ms; tests of the held-move loop pass 0.1
        // so the 2.5 s interval becomes 250 ms.
        controller->setTimeScale(timeScale);
        return *controller;
    }

    // Returns false if the completion callback never ran within waitUntil's limit.
    bool prepare()
    {
        bool done = false;
        controller->prepare([&] { done = true; });
        return vtltest::waitUntil([&] { return done; });
    }

    // A steerable controller whose preparation requests are already cleared.
    PTZController& ready(double timeScale = 0.01)
    {
        // A fresh head drops failures, gain, delays and any afterAnswer hook left by an earlier
        // case.
        head = std::make_shared<FakeHead>();
        make(onvifCamera(), timeScale);
        EXPECT_TRUE(prepare());
        EXPECT_TRUE(controller->enabled());
        // Drops prepare's GetStatus and GetPresets so assertions see only the requests of the step
        // under test.
        head->calls.clear();
        return *controller;
    }

    // Waits for moving() to clear and the status to return to the ready text, the state every
    // finished move, zoom and home step is expected to end in.
    bool idle()
    {
        return vtltest::waitUntil(
            [&] { return !controller->moving() && controller->statusText() == QStringLiteral("就绪"); });
    }

    // Everything the controller may still send after the held move has ended, and the
    // answers to all it sent.
    void drain()
    {
        // The spin gives a trailing Stop or position read time to go out; waiting only on
        // unanswered reaching zero could pass before such a request is even sent.
        vtltest::spinFor(60ms);
        EXPECT_TRUE(vtltest::waitUntil([&] { return head->unanswered == 0; }));
    }

    // Press, and release in the turn the first ContinuousMove's answer lands (after the
    // start position's, asked first): one round, however long the event loop takes.
    void moveOneRound(PTZController::Direction direction)
    {
        head->calls.clear();
        // The hook runs in the same event-loop turn as the move's callback, so the release lands
        // before the loop can schedule a second round.
        head->afterAnswer = [this](const QString& op) {
            if (op == QLatin1String("ContinuousMove"))
                controller->stopMove();
        };
        controller->startMove(direction);
        const bool ended = idle();
        // Cleared before the assertion because a failing ASSERT returns at once and would
        // otherwise leave the hook releasing later moves.
        head->afterAnswer = {};
        ASSERT_TRUE(ended);
        drain();
    }
};

TEST_F(PTZControllerTest, PrepareDecidesWhetherTheHeadCanBeSteered)
{
    // Each case edits a fresh device and record, then states the resulting status, whether
    // steering is on, whether a client was built and the exact PTZ log lines prepare writes.
    struct Case {
        const char* what;
        std::function<void(CameraDevice&, std::optional<OnvifCapabilities>&)> change;
        QString status;
        bool enabled;
        bool clientMade;
        QStringList log;
    };
    const QList<Case> cases{
        {"no capability record", [](CameraDevice&, auto& record) { record.reset(); }, "无 ONVIF 地址", false, false, {}},
        {"no PTZ service",
         [](CameraDevice&, auto& record) { record->services.removeLast(); },
         "该设备无云台", false, false,
         {"info 门口 不提供云台控制：PTZ=❌  事件=❌  Profile=2"}},
        {"probe failed before the PTZ configurations",
         [](CameraDevice&, auto& record) {
             // No configurations plus an error text model a probe that stopped early; the expected
             // log line then reports PTZ as absent.
             record->ptzConfigurations.clear();
             record->error = "GetServices: timeout";
         },
         "能力探测失败", false, false,
         {"info 门口 不提供云台控制：PTZ=❌  事件=❌  Profile=2"}},
        {"ONVIF address without a host",
         [](CameraDevice& device, auto&) { device.onvifURL = "onvif/device_service"; },
         "该设备无云台", false, false,
         {"info 门口 不提供云台控制：PTZ=✅  事件=❌  Profile=2"}},
        {"no media profile", [](CameraDevice&, auto& record) { record->profiles.clear(); }, "设备未提供 Profile", false,
         true, {"warn 门口 无可用 Profile，无法控制云台"}},
        {"steerable", [](CameraDevice&, auto&) {}, "就绪", true, true,
         {"info 门口 云台可用（Profile=prof0，PTZ 配置 1 个）", "debug 门口 读取到 0 个预置位"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraDevice device = onvifCamera();
        // Rebuilt every case because change() edits the record in place; removeLast() for instance
        // drops the PTZ service that ptzRecord() appends second.
        capabilities->record = ptzRecord();
        c.change(device, capabilities->record);
        head->calls.clear();
        // Reset per case so the expected 0 or 1 counts this case's factory calls alone.
        clientsMade = 0;
        make(device);
        // Started after make() and before prepare(), so it holds only the lines prepare writes.
        LogTail log(QStringLiteral("PTZ"));
        ASSERT_TRUE(prepare());
        EXPECT_EQ(controller->statusText(), c.status);
        EXPECT_EQ(controller->enabled(), c.enabled);
        // A missing record, a missing PTZ service or an address without a host stops before any
        // client is built, while a missing profile is found only after one is.
        EXPECT_EQ(clientsMade, c.clientMade ? 1 : 0);
        EXPECT_EQ(log.lines(), c.log);
        if (c.enabled) {
            // The first of the record's two profiles is the one picked.
            EXPECT_EQ(controller->profileToken(), QStringLiteral("prof0"));
            // The head's zero start position, read by GetStatus, becomes the position text at
            // three decimals.
            EXPECT_EQ(head->ops(), (QStringList{"GetStatus", "GetPresets"}));
            EXPECT_EQ(controller->position(), QStringLiteral("pan 0.000  tilt 0.000"));
            continue;
        }
        // Every button stays inert.
        controller->startMove(PTZController::Direction::Up);
        controller->stopMove();
        controller->zoom(1);
        controller->goHome();
        controller->gotoPreset({"p1", "门口"});
        controller->saveCurrentAsPreset("位置");
        // Draining first means a request sent late would still be counted by the empty check.
        drain();
        EXPECT_TRUE(head->calls.isEmpty());
        EXPECT_FALSE(controller->moving());
    }
}

TEST_F(PTZControllerTest, PrepareWaitsForAProbeAlreadyRunningElsewhere)
{
    // Once with a probe that ends with a record and once with one that ends without.
    for (const bool probeFindsRecord : {true, false}) {
        SCOPED_TRACE(probeFindsRecord);
        capabilities->record.reset();
        // While probing is set, settledEntry queues the reply in waiting instead of answering on
        // the next turn.
        capabilities->probing = true;
        make();
        bool done = false;
        controller->prepare([&] { done = true; });
        vtltest::spinFor(30ms);
        // A reply on a zero timer would have run within the 30 ms spin, so done still false shows
        // the reply is being held.
        EXPECT_FALSE(done);
        EXPECT_EQ(controller->statusText(), QStringLiteral("未检测"));
        if (probeFindsRecord)
            capabilities->finishProbe(ptzRecord());
        else {
            // Mimics a probe that ends without a record: probing is cleared first, then each held
            // reply gets nullopt.
            capabilities->probing = false;
            for (const auto& reply : std::exchange(capabilities->waiting, {}))
                reply(std::nullopt);
        }
        ASSERT_TRUE(vtltest::waitUntil([&] { return done; }));
        EXPECT_EQ(controller->statusText(), probeFindsRecord ? QStringLiteral("就绪") : QStringLiteral("无 ONVIF 地址"));
        EXPECT_EQ(controller->enabled(), probeFindsRecord);
    }
}

TEST_F(PTZControllerTest, AHeldMoveRepeatsEveryIntervalAndStopsItselfAtTheCap)
{
    ready(0.1);  // 2.5 s -> 250 ms, cap 25 s -> 2.5 s
    LogTail log(QStringLiteral("PTZ"));
    controller->startMove(PTZController::Direction::Right);
    EXPECT_TRUE(controller->moving());
    EXPECT_EQ(controller->statusText(), QStringLiteral("移动中（右）"));
    ASSERT_TRUE(vtltest::waitUntil([&] { return !controller->moving(); }));
    EXPECT_EQ(controller->statusText(), QStringLiteral("就绪"));

    // Collects the send times of the moves; each must carry the held direction as pan 0.5 alone,
    // the profile token and the PT3S timeout.
    QList<qint64> moves;
    for (const Call& call : head->calls) {
        if (call.op != "ContinuousMove")
            continue;
        EXPECT_EQ(call.pan, 0.5);
        EXPECT_EQ(call.tilt, 0.0);
        EXPECT_EQ(call.zoom, 0.0);
        EXPECT_EQ(call.timeout, QStringLiteral("PT3S"));
        EXPECT_EQ(call.token, QStringLiteral("prof0"));
        moves.append(call.atMs);
    }
    // Ten with instant answers; a busy event loop fits fewer into the cap, never more. The
    // first interval ends nine intervals before the cap, so even a busy loop repeats the move.
    ASSERT_GE(moves.size(), 2);
    ASSERT_LE(moves.size(), 10);
    // Consecutive sends are at least one scaled 250 ms interval apart.
    for (int i = 1; i < moves.size(); ++i)
        EXPECT_GE(moves[i] - moves[i - 1], 250) << i;
    EXPECT_LE(moves.last() - moves.first(), 2500) << "no move goes out past the cap";
    EXPECT_EQ(head->count("Stop"), 1);
    // The single Stop comes right after the last move, with no request between them.
    EXPECT_EQ(head->ops().lastIndexOf("Stop"), head->ops().lastIndexOf("ContinuousMove") + 1);
    const qint64 stoppedAt = head->calls[head->ops().indexOf("Stop")].atMs;
    // The Stop follows the first move by at least the whole scaled 2.5 s cap.
    EXPECT_GE(stoppedAt - moves.first(), 2500);
    EXPECT_GE(stoppedAt - moves.last(), 250) << "the cap is found at the end of an interval";

    // The release that comes at 30 s finds no loop and sends nothing.
    vtltest::spinFor(500ms);
    // Counted after the spin, so any request the late release caused would show as an increase.
    const int sent = head->calls.size();
    controller->stopMove();
    drain();
    EXPECT_EQ(head->calls.size(), sent);
    // Each accepted move turned the head by 0.5 * gain: 0.5 after ten.
    const double pan = 0.5 * head->gain * double(moves.size());
    // The verdict uses four decimals and position() three: ten moves give 0.5 * 0.1 * 10 = 0.5,
    // written "0.5000" and "0.500".
    const QString panText = QString::number(pan, 'f', 4);
    EXPECT_EQ(log.lines(), (QStringList{"debug 门口 开始移动 右（速度 0.50）",
                                        "warn 门口 单次移动已达 25s 上限，自动停止（可能是松开事件丢失）",
                                        "info 门口 云台已移动（pan 0.0000 → " + panText + "，Δ=" + panText + "）"}));
    EXPECT_EQ(controller->position(), "pan " + QString::number(pan, 'f', 3) + "  tilt 0.000");
}

TEST_F(PTZControllerTest, AReleaseSendsExactlyOneStop)
{
    // Cases vary how long answers take and when the release comes relative to the loop's rounds.
    struct Case {
        const char* what;
        int answerDelayMs;
        std::chrono::milliseconds releaseAfter;
    };
    const QList<Case> cases{
        {"released at once, instant answers", 0, 0ms},
        {"released at once, move still in flight", 20, 0ms},
        {"released during the wait between moves", 0, 60ms},
        {"released after two rounds", 0, 320ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ready(0.1);
        head->answerDelayMs = c.answerDelayMs;
        controller->startMove(PTZController::Direction::DownLeft);
        if (c.releaseAfter > 0ms)
            vtltest::spinFor(c.releaseAfter);
        // Taken from the head's clock, the same one that stamps every Call.
        const qint64 releasedAt = head->clock.elapsed();
        controller->stopMove();
        EXPECT_TRUE(controller->moving());  // until the loop has seen the release
        ASSERT_TRUE(idle());
        vtltest::spinFor(300ms);  // one more interval: nothing follows the release
        // One move, then one more per 250 ms (scaled) the hold actually lasted.
        const qint64 held = releasedAt - head->calls[head->ops().indexOf("ContinuousMove")].atMs;
        // Example: released at 320 ms with the first move sent at about 0 gives held 320, and 320
        // / 250 = 1, so at most two moves.
        EXPECT_LE(head->count("ContinuousMove"), 1 + held / 250);
        EXPECT_EQ(head->count("Stop"), 1);
        // The last request is either the Stop or a position read that follows it.
        EXPECT_EQ(head->ops().last() == "Stop" || head->ops().last() == "GetStatus", true) << head->ops().join(",").toStdString();
        EXPECT_FALSE(controller->lastError());
        // The Stop never overtakes a move that is still on its way.
        const Call& stop = head->calls[head->ops().indexOf("Stop")];
        // The fake delays only answers, so a Stop stamped at least answerDelayMs after the last
        // move was sent shows the controller waited for that move's answer.
        EXPECT_GE(stop.atMs, head->calls[head->ops().lastIndexOf("ContinuousMove")].atMs + c.answerDelayMs);
        const Call& first = head->calls[head->ops().indexOf("ContinuousMove")];
        // DownLeft splits speed 0.5 over both axes, each scaled by 0.7071 and negative for down
        // and left.
        EXPECT_DOUBLE_EQ(first.pan, -0.7071 * 0.5);
        EXPECT_DOUBLE_EQ(first.tilt, -0.7071 * 0.5);
    }
}

// A late end of a released move must not swallow the release of the move after it.
TEST_F(PTZControllerTest, PressReleasePressReleaseEndsWithAStop)
{
    ready(0.1);
    // 40 ms answers keep the first move in flight while it is released and the second press
    // arrives.
    head->answerDelayMs = 40;
    controller->startMove(PTZController::Direction::Left);
    controller->stopMove();
    controller->startMove(PTZController::Direction::Up);
    // The first move's answer arrives now and ends the first loop.
    ASSERT_TRUE(vtltest::waitUntil([&] { return head->count("Stop") == 1; }));
    // Waiting well past the first Stop shows the second loop is still held and its status names
    // the new direction.
    vtltest::spinFor(100ms);
    EXPECT_TRUE(controller->moving());
    EXPECT_EQ(controller->statusText(), QStringLiteral("移动中（上）"));

    // Only requests sent from here on can be the second release's Stop.
    const int sentBeforeRelease = head->calls.size();
    controller->stopMove();
    ASSERT_TRUE(idle());
    drain();
    // One Stop per release.
    EXPECT_EQ(head->count("Stop"), 2);
    EXPECT_TRUE(head->ops().mid(sentBeforeRelease).contains("Stop")) << head->ops().join(",").toStdString();
    EXPECT_EQ(head->calls.last().op == "Stop" || head->calls.last().op == "GetStatus", true);
}

TEST_F(PTZControllerTest, AFailedMoveEndsTheLoopWithItsOwnStop)
{
    ready(0.1);
    // Only the first ContinuousMove fails; the list is then empty and later moves pass.
    head->failures["ContinuousMove"] = QStringList{"SOAP HTTP 500"};
    LogTail log(QStringLiteral("PTZ"));
    QStringList statuses;
    // Records every status change in order, including the failure text that idle() alone would not
    // show.
    QObject::connect(controller.get(), &PTZController::statusTextChanged,
                     [&](const QString& text) { statuses.append(text); });
    controller->startMove(PTZController::Direction::Up);
    ASSERT_TRUE(idle());
    EXPECT_EQ(statuses, (QStringList{"移动中（上）", "移动失败", "就绪"}));
    controller->stopMove();  // late release: the loop is over
    drain();
    // The failure produces the Stop itself, and the late release adds nothing after it.
    EXPECT_EQ(head->ops(), (QStringList{"GetStatus", "ContinuousMove", "Stop"}));
    EXPECT_EQ(controller->lastError(), QStringLiteral("SOAP HTTP 500"));
    // No successful round: no verdict.
    EXPECT_EQ(log.lines(), (QStringList{"debug 门口 开始移动 上（速度 0.50）", "error 门口 移动失败：SOAP HTTP 500"}));

    // The next held move clears the error.
    controller->startMove(PTZController::Direction::Up);
    // startMove clears the error at once, before any answer arrives.
    EXPECT_FALSE(controller->lastError());
    controller->stopMove();
    ASSERT_TRUE(idle());
}

TEST_F(PTZControllerTest, TheVerdictComparesPanWithTheStartOfTheSameMove)
{
    // One round at speed 0.5 turns pan by 0.5 * gain.
    struct Case {
        const char* what;
        double gain;  // pan after one round at speed 0.5 = 0.5 * gain
        bool reportsPosition;
        QStringList verdict;
        QString position;
    };
    // Worked numbers: 0.5 * 0.0002 = 0.0001 equals the tolerance and is reported as unchanged,
    // while 0.5 * 0.00022 = 0.00011 exceeds it and is reported as moved.
    const QList<Case> cases{
        {"moved by exactly the tolerance", 0.0002, true,
         {"warn 门口 云台位置未变化（pan 仍为 0.0001）—— 设备声明支持 PTZ 但可能实际不可用"}, "pan 0.000  tilt 0.000"},
        {"moved by a little more", 0.00022, true, {"info 门口 云台已移动（pan 0.0000 → 0.0001，Δ=0.0001）"},
         "pan 0.000  tilt 0.000"},
        {"no position reported", 0.1, false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ready();
        // Set after ready(), which replaces the head.
        head->gain = c.gain;
        head->reportsPosition = c.reportsPosition;
        LogTail log(QStringLiteral("PTZ"));
        moveOneRound(PTZController::Direction::Right);
        QStringList lines = log.lines();
        // Leaves only the verdict lines.
        lines.removeFirst();  // the start line
        EXPECT_EQ(lines, c.verdict);
        // Both moved amounts still read 0.000 at three decimals; with no reported position the
        // text is empty.
        EXPECT_EQ(controller->position(), c.position);
    }

    // A move whose own start reading failed is not judged against an earlier move.
    ready();
    // The first round leaves an earlier reading the second round could wrongly be judged against.
    moveOneRound(PTZController::Direction::Right);
    // Only the next GetStatus fails, which is the second move's start read.
    head->failures["GetStatus"] = QStringList{"ONVIF 请求失败（127.0.0.1）：超时"};
    LogTail log(QStringLiteral("PTZ"));
    moveOneRound(PTZController::Direction::Right);
    // Just the start line: neither a verdict nor an error line.
    EXPECT_EQ(log.lines(), (QStringList{"debug 门口 开始移动 右（速度 0.50）"}));
}

TEST_F(PTZControllerTest, PositionTextShowsPanAndTilt)
{
    using S = OnvifRequests::PTZStatus;
    // The fields are pan, tilt and zoom in that order; zoom never shows, a missing axis prints
    // "-", and no pan and no tilt give empty text.
    EXPECT_EQ(ptzPositionText(S{0.25, std::nullopt, 0.5}), QStringLiteral("pan 0.250  tilt -"));
    EXPECT_EQ(ptzPositionText(S{std::nullopt, -1.0, std::nullopt}), QStringLiteral("pan -  tilt -1.000"));
    EXPECT_EQ(ptzPositionText(S{std::nullopt, std::nullopt, 0.5}), QString());
    // A value that rounds to zero keeps its minus sign.
    EXPECT_EQ(ptzNumberText(-0.00004, 4), QStringLiteral("-0.0000"));
}

TEST_F(PTZControllerTest, ZoomBurstsAskForOneSecondWithoutAStop)
{
    struct Case {
        double factor;
        QStringList failures;
        QString statusWhileSent;
        double velocity;
        QString logLine;
        std::optional<QString> lastError;
    };
    // Factor 1 sends zoom velocity 0.5 and -1 sends -0.5; 0 sends velocity 0 under the zoom-out
    // status text.
    const QList<Case> cases{
        {1, {}, "放大", 0.5, "debug 门口 变焦 +", std::nullopt},
        {0, {}, "缩小", 0.0, "debug 门口 变焦 -", std::nullopt},
        {-1, {}, "缩小", -0.5, "debug 门口 变焦 -", std::nullopt},
        {1, {"SOAP Fault: no zoom"}, "放大", 0.5, "error 门口 变焦失败：SOAP Fault: no zoom",
         QStringLiteral("SOAP Fault: no zoom")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        ready();
        head->failures["ContinuousMove"] = c.failures;
        LogTail log(QStringLiteral("PTZ"));
        controller->zoom(c.factor);
        // The status is set as the request goes out, before its answer.
        EXPECT_EQ(controller->statusText(), c.statusWhileSent);
        ASSERT_TRUE(idle());
        drain();
        // A single ContinuousMove and no Stop: the PT1S timeout alone bounds the burst.
        ASSERT_EQ(head->ops(), QStringList{"ContinuousMove"});
        const Call& call = head->calls.first();
        EXPECT_EQ(call.pan, 0.0);
        EXPECT_EQ(call.tilt, 0.0);
        EXPECT_EQ(call.zoom, c.velocity);
        EXPECT_EQ(call.timeout, QStringLiteral("PT1S"));
        EXPECT_EQ(log.lines(), QStringList{c.logLine});
        EXPECT_EQ(controller->lastError(), c.lastError);
    }
}

TEST_F(PTZControllerTest, HomeFallsBackToTheOriginAndRereadsThePosition)
{
    struct Case {
        const char* what;
        QStringList homeFailures, absoluteFailures;
        QStringList ops;
        QStringList log;
        std::optional<QString> lastError;
    };
    const QList<Case> cases{
        {"home accepted", {}, {}, {"GotoHomePosition", "GetStatus"}, {"info 门口 执行云台复位"}, std::nullopt},
        {"home refused, origin accepted",
         {"SOAP Fault: no home"},
         {},
         {"GotoHomePosition", "AbsoluteMove", "GetStatus"},
         {"info 门口 执行云台复位", "warn 门口 复位失败（SOAP Fault: no home），尝试回到原点"},
         std::nullopt},
        {"both refused",
         {"SOAP Fault: no home"},
         {"SOAP HTTP 400"},
         {"GotoHomePosition", "AbsoluteMove", "GetStatus"},
         {"info 门口 执行云台复位", "warn 门口 复位失败（SOAP Fault: no home），尝试回到原点"},
         QStringLiteral("SOAP HTTP 400")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ready();
        // Off the origin so the position text shows which move took effect: the origin if either
        // move succeeded, this start if both failed.
        head->position = {0.3, -0.2, 0.1};
        head->failures["GotoHomePosition"] = c.homeFailures;
        head->failures["AbsoluteMove"] = c.absoluteFailures;
        LogTail log(QStringLiteral("PTZ"));
        controller->goHome();
        EXPECT_EQ(controller->statusText(), QStringLiteral("复位中"));
        ASSERT_TRUE(idle());
        EXPECT_EQ(head->ops(), c.ops);
        EXPECT_GE(head->calls.last().atMs - head->calls[head->calls.size() - 2].atMs, 15);  // 1.5 s scaled
        if (c.ops.contains("AbsoluteMove")) {
            // Index 1 because ready() cleared prepare's requests, leaving GotoHomePosition first.
            const Call& origin = head->calls[1];
            EXPECT_EQ(origin.pan, 0.0);
            EXPECT_EQ(origin.tilt, 0.0);
            // The origin move leaves zoom unset.
            EXPECT_FALSE(origin.absoluteZoom);
        }
        EXPECT_EQ(log.lines(), c.log);
        // A refused home alone leaves lastError empty; only the origin move's failure is kept.
        EXPECT_EQ(controller->lastError(), c.lastError);
        EXPECT_EQ(controller->position(),
                  c.absoluteFailures.isEmpty() ? QStringLiteral("pan 0.000  tilt 0.000")
                                               : QStringLiteral("pan 0.300  tilt -0.200"));
    }
}

TEST_F(PTZControllerTest, PresetsAreRecalledAndSavedUnderTheNextNumber)
{
    ready();
    // Set before loadPresets so the controller's list comes from these three entries.
    head->presetList = {{"1", "门口"}, {"2", "车库"}, {"3", "后院"}};
    bool loaded = false;
    controller->loadPresets([&] { loaded = true; });
    ASSERT_TRUE(vtltest::waitUntil([&] { return loaded; }));
    ASSERT_EQ(controller->presets().size(), 3);
    head->calls.clear();

    LogTail log(QStringLiteral("PTZ"));
    controller->gotoPreset(controller->presets()[1]);
    // The GetStatus that follows the recall marks the step as finished.
    ASSERT_TRUE(vtltest::waitUntil([&] { return head->count("GetStatus") == 1; }));
    EXPECT_EQ(head->calls[0].op, QStringLiteral("GotoPreset"));
    EXPECT_EQ(head->calls[0].argument, QStringLiteral("2"));
    EXPECT_GE(head->calls[1].atMs - head->calls[0].atMs, 12);  // 1.2 s scaled

    // With three presets the name gets the next number, 4, and the fake hands back token p4 from
    // its list size 3 plus 1.
    controller->saveCurrentAsPreset(QStringLiteral("位置"));
    ASSERT_TRUE(vtltest::waitUntil([&] { return controller->presets().size() == 4; }));
    // mid(2) skips GotoPreset and GetStatus; the list is read again after SetPreset, which is how
    // its size reaches 4.
    EXPECT_EQ(head->ops().mid(2), (QStringList{"SetPreset", "GetPresets"}));
    EXPECT_EQ(head->calls[2].argument, QStringLiteral("位置4"));
    EXPECT_EQ(controller->presets().last().name, QStringLiteral("位置4"));

    // Failures keep the list and report the error.
    head->failures["GotoPreset"] = QStringList{"SOAP Fault: gone"};
    head->failures["SetPreset"] = QStringList{"SOAP HTTP 500"};
    head->failures["GetPresets"] = QStringList{"SOAP HTTP 503"};
    // All three go out in one turn without waiting, each failing once.
    controller->gotoPreset({"9", "旧"});
    controller->saveCurrentAsPreset(QStringLiteral("位置"));
    controller->loadPresets();
    drain();
    // The failed reload keeps the four entries.
    EXPECT_EQ(controller->presets().size(), 4);
    EXPECT_EQ(controller->lastError(), QStringLiteral("SOAP HTTP 500"));
    // The reload failure is expected at debug level, while the recall and save failures are
    // errors.
    EXPECT_EQ(log.lines(), (QStringList{"info 门口 调用预置位「车库」", "info 门口 保存预置位「位置4」→ token=p4",
                                        "debug 门口 读取到 4 个预置位", "info 门口 调用预置位「旧」",
                                        "error 门口 预置位调用失败：SOAP Fault: gone",
                                        "error 门口 保存预置位失败：SOAP HTTP 500",
                                        "debug 门口 预置位读取失败（保留上次结果）：SOAP HTTP 503"}));
}

TEST_F(PTZControllerTest, AControllerDestroyedMidMoveStopsTheHead)
{
    struct Case {
        const char* what;
        int answerDelayMs;
        bool releasedFirst;
    };
    const QList<Case> cases{
        {"held", 0, false},
        {"released while the move is still on its way", 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ready(0.1);
        head->answerDelayMs = c.answerDelayMs;
        controller->startMove(PTZController::Direction::Left);
        // Waits until the first move has actually gone out before destroying.
        ASSERT_TRUE(vtltest::waitUntil([&] { return head->count("ContinuousMove") == 1; }));
        if (c.releasedFirst)
            controller->stopMove();
        // The fixture's head pointer and each pending timer's shared_from_this keep the fake alive
        // past the controller.
        controller.reset();
        // A release still owes its Stop until the move's answer lands.
        ASSERT_TRUE(vtltest::waitUntil([&] { return head->count("Stop") >= 1; }));
        // 400 ms is longer than the scaled 250 ms interval, so a loop that outlived the controller
        // would have sent a second move.
        vtltest::spinFor(400ms);
        EXPECT_EQ(head->count("ContinuousMove"), 1);
        EXPECT_EQ(head->count("Stop"), 1);
    }
}

}  // namespace
