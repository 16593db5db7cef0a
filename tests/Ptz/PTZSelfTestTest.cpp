// The PTZ self-test's report against fake heads that move, stay put, report nothing
// or refuse parts of the test.
#include "Ptz/PTZController.h"
#include "PTZFakes.h"

#include <gtest/gtest.h>

using namespace ptztest;

namespace {

// Builds a controller over the given head and record with a factory that ignores its arguments,
// runs the self-test at scale 0.01 and returns the self-test category's lines; no move may still
// be running once the callback has run.
QStringList runSelfTest(const std::shared_ptr<FakeHead>& head, const std::optional<OnvifCapabilities>& record)
{
    auto capabilities = std::make_shared<FakeCapabilities>();
    capabilities->record = record;
    PTZController controller(onvifCamera(), PTZControllerLinks{capabilities, [head](auto&&...) {
                                                                   return std::static_pointer_cast<PTZOperations>(head);
                                                               }});
    controller.setTimeScale(0.01);
    // Started before runSelfTest so the whole report is captured.
    LogTail log(QStringLiteral("PTZ自测"));
    bool done = false;
    controller.runSelfTest([&] { done = true; });
    EXPECT_TRUE(vtltest::waitUntil([&] { return done; }));
    EXPECT_FALSE(controller.moving());
    return log.lines();
}

TEST(PTZSelfTest, ReportsEachStepAndWhetherTheHeadMoved)
{
    struct Case {
        const char* what;
        std::function<void(FakeHead&)> setUp;
        QStringList report;
    };
    const QString opening = "info ═══ 云台自测开始（门口）═══";
    const QString start = "info ① 初始位置 pan=0.0000 tilt=0.0000 zoom=0.0000";
    const QString move = "info ② 下发 ContinuousMove（右，2s）…";
    const QString zoom = "info ④ 测试变焦…";
    const QString noPresets = "info ⑤ 预置位 0 个（设备未保存任何预置位，非故障）";
    // Worked numbers: the right move at pan velocity 0.4 with gain 0.1 adds 0.04 and the zoom
    // burst at 0.5 adds 0.05; with gain 0.000125 pan moves 0.00005, shown as 0.0001 at four
    // decimals yet judged unchanged.
    const QList<Case> cases{
        {"a head that follows the moves",
         [](FakeHead& head) { head.presetList = {{"1", "门口"}, {"2", "车库"}}; },
         {opening, start, move, "info ③ 移动后位置 pan=0.0400 tilt=0.0000 zoom=0.0000",
          "info ③ ✅ 云台确实移动了（Δpan=0.0400）", zoom, "info ④ ✅ 变焦确实生效（zoom 0.0000 → 0.0500）",
          "info ⑤ 预置位 2 个：门口, 车库", "info ⑥ 复位到初始位置…", "info ⑥ ✅ 已复位（Δpan=0.0000）",
          "info ═══ 云台自测结束（可移动=true）═══"}},
        {"a head that reports no position",
         [](FakeHead& head) { head.reportsPosition = false; },
         {opening, "info ① 初始位置 pan=- tilt=- zoom=-", move, "info ③ 移动后位置 pan=- tilt=- zoom=-",
          "warn ③ 设备不返回位置，无法用位移判定；请肉眼确认画面是否转动", zoom,
          "info ④ ⚠️ 变焦请求已接受，但设备不反馈变焦位置（zoom 两次均为 -）—— 是否生效需肉眼确认画面有没有放大",
          noPresets, "info ═══ 云台自测结束（可移动=false）═══"}},
        {"a head that barely moves",
         [](FakeHead& head) { head.gain = 0.000125; },
         {opening, start, move, "info ③ 移动后位置 pan=0.0001 tilt=0.0000 zoom=0.0000",
          "info ③ ❌ 位置未变化（Δ=0.00005）—— 设备声明支持但实际不可用", zoom,
          "info ④ ⚠️ 变焦请求已接受，但设备不反馈变焦位置（zoom 两次均为 0.0001）—— 是否生效需肉眼确认画面有没有放大",
          noPresets, "info ⑥ 复位到初始位置…", "info ⑥ ✅ 已复位（Δpan=0.0000）",
          "info ═══ 云台自测结束（可移动=false）═══"}},
        {"refused requests and a preset list that answers on the retry",
         [](FakeHead& head) {
             // The empty entries let prepare's read and the start read through, so the third read,
             // after the move, is the one that fails.
             head.failures["GetStatus"] = QStringList{"", "", "ONVIF 请求失败（127.0.0.1）：超时"};
             // The first failure hits the right move and the second the zoom burst.
             head.failures["ContinuousMove"] = QStringList{"SOAP HTTP 500", "SOAP Fault: zoom not supported"};
             head.failures["Stop"] = QStringList{"SOAP HTTP 503"};
             // Prepare's read passes; the self-test's first read fails, and its retry, with the
             // list now empty, finds no presets.
             head.failures["GetPresets"] = QStringList{"", "SOAP HTTP 500"};
             // Only the return to the start position fails.
             head.failures["AbsoluteMove"] = QStringList{"SOAP Fault: busy"};
         },
         {opening, start, move, "error ② 移动请求失败：SOAP HTTP 500",
          "debug ② 停止请求异常（设备会按保护窗自停）：SOAP HTTP 503", "warn ③ 读取移动后位置失败", zoom,
          "warn ④ ❌ 变焦请求被拒绝：SOAP Fault: zoom not supported",
          "debug ⑤ 读取预置位失败，1.5s 后重试：SOAP HTTP 500", noPresets, "info ⑥ 复位到初始位置…",
          "warn ⑥ 复位失败：SOAP Fault: busy", "info ═══ 云台自测结束（可移动=false）═══"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto head = std::make_shared<FakeHead>();
        c.setUp(*head);
        EXPECT_EQ(runSelfTest(head, ptzRecord()), c.report);
    }
}

TEST(PTZSelfTest, SendsTheMoveStopAndReturnWithTheirWaits)
{
    auto head = std::make_shared<FakeHead>();
    // An off-origin start so the return move's target can be checked.
    head->position = {0.25, -0.5, 0.125};
    runSelfTest(head, ptzRecord());
    // After prepare's position and preset reads:
    EXPECT_EQ(head->ops().mid(2), (QStringList{"GetStatus", "ContinuousMove", "Stop", "GetStatus", "GetStatus",
                                               "ContinuousMove", "GetStatus", "GetPresets", "AbsoluteMove",
                                               "GetStatus", "GetPresets", "GetStatus"}));
    // Index 3: prepare's two reads and the start read come before the move.
    const Call& right = head->calls[3];
    EXPECT_EQ(right.pan, 0.4);
    EXPECT_EQ(right.tilt, 0.0);
    EXPECT_EQ(right.zoom, 0.0);
    EXPECT_EQ(right.timeout, QStringLiteral("PT2S"));
    EXPECT_GE(head->calls[4].atMs - right.atMs, 24);  // 2.4 s scaled
    const Call& zoom = head->calls[7];
    // The zoom burst asks for 0.5 over one second.
    EXPECT_EQ(zoom.zoom, 0.5);
    EXPECT_EQ(zoom.timeout, QStringLiteral("PT1S"));
    const Call& back = head->calls[10];
    EXPECT_EQ(back.pan, 0.25);
    EXPECT_EQ(back.tilt, -0.5);
    // The return restores zoom as well as pan and tilt.
    EXPECT_EQ(back.absoluteZoom, 0.125);
    EXPECT_GE(head->calls[11].atMs - back.atMs, 20);  // 2 s scaled
}

TEST(PTZSelfTest, StopsAtThePreconditionsWithoutPTZ)
{
    auto head = std::make_shared<FakeHead>();
    OnvifCapabilities record = ptzRecord();
    // Without a PTZ configuration the precheck fails and no request reaches the head.
    record.ptzConfigurations.clear();
    EXPECT_EQ(runSelfTest(head, record),
              (QStringList{"info ═══ 云台自测开始（门口）═══", "warn 未通过前置检查：该设备无云台",
                           "info ═══ 云台自测结束：设备不支持或探测失败 ═══"}));
    EXPECT_TRUE(head->calls.isEmpty());
}

}  // namespace
