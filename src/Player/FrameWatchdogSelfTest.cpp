/*
 * Checks a Rules set of function pointers against a fixed table of named cases. It logs one line
 * per result and then a pass count. An environment variable or a one-shot settings flag decides
 * whether runIfSwitchedOn runs the check with the player's own rules.
 */
#include "Player/FrameWatchdogSelfTest.h"

#include "Core/SettingsFlag.h"
#include "Log/LogCenter.h"
#include "Log/SettingsGuard.h"

#include <QSettings>

#include <cmath>
#include <memory>
#include <vector>

namespace FrameWatchdogSelfTest {

namespace {

using FrameWatchdog::Seconds;

// A case is a display name and a predicate that is true when the rules behave as named.
struct Case {
    QString name;
    std::function<bool()> passes;
};

// One fixed base time, so the lines never depend on when or where the test runs.
constexpr Seconds kBase{1'000'000.0};

// The lambdas copy rules, t and budget, so each case runs on its own. budget comes from
// FrameWatchdog::rebuildBudget rather than from Rules. With a budget of 3, the two budget case
// names carry 4 and 3.
std::vector<Case> cases(const Rules& rules)
{
    const int budget = FrameWatchdog::rebuildBudget;
    // Floored only for the case name: 10.0 shows as 10, while the range case compares the exact
    // duration.
    const int thresholdSeconds = static_cast<int>(std::floor(rules.staleThreshold.count()));
    const Seconds t = kBase;
    return {
        {QStringLiteral("未出过帧（nil）不判停帧"), [=] { return !rules.isStale(std::nullopt, t); }},
        {QStringLiteral("刚收到帧不算停帧"), [=] { return !rules.isStale(t, t); }},
        {QStringLiteral("恰好到达阈值即判停帧"), [=] { return rules.isStale(t, t + Seconds(10)); }},
        {QStringLiteral("差 1 毫秒未到阈值不判停帧"), [=] { return !rules.isStale(t, t + Seconds(9.999)); }},
        {QStringLiteral("远超阈值判停帧"), [=] { return rules.isStale(t, t + Seconds(3600)); }},
        {QStringLiteral("从未重建过 ⇒ 不超预算"), [=] { return !rules.isOverBudget(budget + 1, std::nullopt, t); }},
        {QStringLiteral("窗口内第 %1 次 ⇒ 超预算").arg(budget + 1),
         [=] { return rules.isOverBudget(budget + 1, t - Seconds(60), t); }},
        {QStringLiteral("窗口内第 %1 次 ⇒ 未超预算").arg(budget),
         [=] { return !rules.isOverBudget(budget, t - Seconds(60), t); }},
        {QStringLiteral("距上次重建已超窗口 ⇒ 历史不计入，不判超预算"),
         [=] { return !rules.isOverBudget(budget + 2, t - Seconds(121), t); }},
        {QStringLiteral("首次重建 ⇒ 计数 1"), [=] { return rules.nextRebuildCount(0, std::nullopt, t) == 1; }},
        {QStringLiteral("窗口内再重建 ⇒ 累加"), [=] { return rules.nextRebuildCount(2, t - Seconds(30), t) == 3; }},
        {QStringLiteral("距上次重建超窗口 ⇒ 归 1（上一轮已失效）"),
         [=] { return rules.nextRebuildCount(2, t - Seconds(121), t) == 1; }},
        {QStringLiteral("默认停帧阈值在 5~30 秒内（当前 %1s）").arg(thresholdSeconds),
         [=] { return rules.staleThreshold >= Seconds(5) && rules.staleThreshold <= Seconds(30); }},
    };
}

// One category serves both the settings guard and every log line.
const QString kCategory = QStringLiteral("自测/帧看门狗");

}  // namespace

void run(const std::function<void(const QString&)>& log, const Rules& rules)
{
    int passed = 0;
    const std::vector<Case> all = cases(rules);
    // Cases run in table order, and each result is handed to `log` before the next one runs.
    for (const Case& c : all) {
        if (c.passes()) {
            ++passed;
            log(QStringLiteral("✅ ") + c.name);
        } else {
            log(QStringLiteral("❌ ") + c.name + QLatin1Char(' '));
        }
    }
    // The total is the table size, so a case added to cases() is counted in the summary.
    log(QStringLiteral("—— 帧看门狗自测：%1/%2 通过 ——").arg(passed).arg(all.size()));
}

bool isSwitchedOn()
{
    // Only the exact value "1" switches the self-test on.
    bool on = qgetenv("VTL_FRAME_WATCHDOG_SELFTEST") == "1";
    const std::unique_ptr<QSettings> settings = SettingsGuard::open({}, kCategory);
    // A null settings object leaves the environment variable as the only switch.
    if (settings && isSettingsFlagOn(settings->value(QStringLiteral("FrameWatchdogSelfTest")))) {
        // Removed only when the flag is on, so a set flag triggers exactly one run.
        settings->remove(QStringLiteral("FrameWatchdogSelfTest"));
        on = true;
    }
    return on;
}

bool runIfSwitchedOn()
{
    if (!isSwitchedOn())
        return false;
    LogCenter::shared().info(kCategory, QStringLiteral("开始自测"));
    // Runs with the default Rules, that is, the player's own functions and threshold.
    run([](const QString& line) { LogCenter::shared().info(kCategory, line); });
    return true;
}

}  // namespace FrameWatchdogSelfTest
