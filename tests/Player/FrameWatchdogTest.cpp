#include "Log/LogCenter.h"
#include "PlayerTestDoubles.h"
#include "Player/FrameWatchdog.h"
#include "Player/FrameWatchdogSelfTest.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using FrameWatchdog::Seconds;
constexpr Seconds T{5000.0};

struct StaleCase {
    const char* name;
    std::optional<Seconds> lastFrameAt;
    Seconds now;
    bool stale;
};

TEST(FrameWatchdogTest, StaleFromExactlyTheThreshold)
{
    const StaleCase cases[] = {
        {"no picture yet", std::nullopt, T + Seconds(3600), false},
        {"picture just now", T, T, false},
        {"1 ms short", T, T + Seconds(9.999), false},
        {"exactly 10 s", T, T + Seconds(10), true},
        {"an hour", T, T + Seconds(3600), true},
        {"clock behind the picture", T, T - Seconds(1), false},
    };
    for (const StaleCase& c : cases)
        EXPECT_EQ(FrameWatchdog::isStale(c.lastFrameAt, c.now), c.stale) << c.name;
}

struct RebuildCase {
    const char* name;
    int previous;
    std::optional<Seconds> lastRebuildAt;
    int nextCount;
    bool overBudgetAtNext;
};

TEST(FrameWatchdogTest, RunsOfRebuildsWithinTheWindow)
{
    const RebuildCase cases[] = {
        {"first rebuild", 0, std::nullopt, 1, false},
        {"second, 30 s later", 1, T - Seconds(30), 2, false},
        {"third within the window", 2, T - Seconds(60), 3, false},
        {"fourth within the window", 3, T - Seconds(60), 4, true},
        {"fourth just inside", 3, T - Seconds(119.999), 4, true},
        {"fourth exactly 120 s later", 3, T - Seconds(120), 1, false},
        {"long run, then a quiet spell", 7, T - Seconds(121), 1, false},
    };
    for (const RebuildCase& c : cases) {
        const int count = FrameWatchdog::nextRebuildCount(c.previous, c.lastRebuildAt, T);
        EXPECT_EQ(count, c.nextCount) << c.name;
        EXPECT_EQ(FrameWatchdog::isOverBudget(count, c.lastRebuildAt, T), c.overBudgetAtNext) << c.name;
    }
    // A count above the budget whose last rebuild is outside the window is history.
    EXPECT_FALSE(FrameWatchdog::isOverBudget(5, T - Seconds(121), T));
    EXPECT_FALSE(FrameWatchdog::isOverBudget(9, std::nullopt, T));
}

QStringList selfTestLines(const FrameWatchdogSelfTest::Rules& rules = {})
{
    QStringList lines;
    FrameWatchdogSelfTest::run([&](const QString& line) { lines << line; }, rules);
    return lines;
}

TEST(FrameWatchdogSelfTestTest, AllThirteenCasesPassWithThePlayersRules)
{
    const QStringList expected = {
        QStringLiteral("✅ 未出过帧（nil）不判停帧"),
        QStringLiteral("✅ 刚收到帧不算停帧"),
        QStringLiteral("✅ 恰好到达阈值即判停帧"),
        QStringLiteral("✅ 差 1 毫秒未到阈值不判停帧"),
        QStringLiteral("✅ 远超阈值判停帧"),
        QStringLiteral("✅ 从未重建过 ⇒ 不超预算"),
        QStringLiteral("✅ 窗口内第 4 次 ⇒ 超预算"),
        QStringLiteral("✅ 窗口内第 3 次 ⇒ 未超预算"),
        QStringLiteral("✅ 距上次重建已超窗口 ⇒ 历史不计入，不判超预算"),
        QStringLiteral("✅ 首次重建 ⇒ 计数 1"),
        QStringLiteral("✅ 窗口内再重建 ⇒ 累加"),
        QStringLiteral("✅ 距上次重建超窗口 ⇒ 归 1（上一轮已失效）"),
        QStringLiteral("✅ 默认停帧阈值在 5~30 秒内（当前 10s）"),
        QStringLiteral("—— 帧看门狗自测：13/13 通过 ——"),
    };
    EXPECT_EQ(selfTestLines(), expected);
}

bool staleAfterThreshold(std::optional<Seconds> last, Seconds now)
{
    return last && now - *last > FrameWatchdog::staleThreshold;
}

bool overBudgetOfFour(int count, std::optional<Seconds> last, Seconds now)
{
    return last && count > 4 && now - *last < FrameWatchdog::rebuildWindow;
}

TEST(FrameWatchdogSelfTestTest, AFaultyRuleFailsOnlyItsCase)
{
    FrameWatchdogSelfTest::Rules strictStale;
    strictStale.isStale = staleAfterThreshold;
    QStringList lines = selfTestLines(strictStale);
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines.filter(QStringLiteral("❌")), QStringList{QStringLiteral("❌ 恰好到达阈值即判停帧 ")});
    EXPECT_EQ(lines.last(), QStringLiteral("—— 帧看门狗自测：12/13 通过 ——"));

    FrameWatchdogSelfTest::Rules budgetOfFour;
    budgetOfFour.isOverBudget = overBudgetOfFour;
    lines = selfTestLines(budgetOfFour);
    EXPECT_EQ(lines.filter(QStringLiteral("❌")), QStringList{QStringLiteral("❌ 窗口内第 4 次 ⇒ 超预算 ")});

    FrameWatchdogSelfTest::Rules slowThreshold;
    slowThreshold.staleThreshold = Seconds(45);
    lines = selfTestLines(slowThreshold);
    EXPECT_EQ(lines.filter(QStringLiteral("❌")), QStringList{QStringLiteral("❌ 默认停帧阈值在 5~30 秒内（当前 45s） ")});
}

TEST(FrameWatchdogSelfTestTest, RunsWhenSwitchedOnAndTheFlagStartsOneRun)
{
    const QString category = QStringLiteral("自测/帧看门狗");
    qunsetenv("VTL_FRAME_WATCHDOG_SELFTEST");
    QSettings().remove(QStringLiteral("FrameWatchdogSelfTest"));
    EXPECT_FALSE(FrameWatchdogSelfTest::runIfSwitchedOn());

    qputenv("VTL_FRAME_WATCHDOG_SELFTEST", "true");  // only exactly "1" switches it on
    EXPECT_FALSE(FrameWatchdogSelfTest::runIfSwitchedOn());
    qputenv("VTL_FRAME_WATCHDOG_SELFTEST", "1");
    EXPECT_TRUE(FrameWatchdogSelfTest::runIfSwitchedOn());
    qunsetenv("VTL_FRAME_WATCHDOG_SELFTEST");

    QSettings().setValue(QStringLiteral("FrameWatchdogSelfTest"), true);
    EXPECT_TRUE(FrameWatchdogSelfTest::runIfSwitchedOn());
    EXPECT_FALSE(QSettings().contains(QStringLiteral("FrameWatchdogSelfTest")));
    EXPECT_FALSE(FrameWatchdogSelfTest::runIfSwitchedOn());

    // Only a true boolean is the flag set: other text is not, whatever QVariant makes of it.
    for (const QString& text : {QStringLiteral("@Rect(1 2)"), QStringLiteral("yes")}) {
        QSettings().setValue(QStringLiteral("FrameWatchdogSelfTest"), text);
        EXPECT_FALSE(FrameWatchdogSelfTest::runIfSwitchedOn()) << text.toStdString();
    }
    QSettings().remove(QStringLiteral("FrameWatchdogSelfTest"));

    const QStringList lines = playertest::loggedUnder(category);
    ASSERT_EQ(lines.size(), 2 * 15);
    EXPECT_EQ(lines.first(), QStringLiteral("开始自测"));
    EXPECT_EQ(lines.count(QStringLiteral("—— 帧看门狗自测：13/13 通过 ——")), 2);
    EXPECT_EQ(lines.filter(QStringLiteral("✅")).size(), 26);
}

}  // namespace
