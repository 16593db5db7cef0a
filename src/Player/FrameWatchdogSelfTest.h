#pragma once

#include "Player/FrameWatchdog.h"

#include <QString>

#include <functional>

// Checks the stall rules against thirteen fixed cases without a camera or a clock:
// one line per case ("✅ name" or "❌ name ") and a summary "—— 帧看门狗自测：n/13 通过 ——".
namespace FrameWatchdogSelfTest {

// The rules under test; the player's own unless a test swaps one.
struct Rules {
    bool (*isStale)(std::optional<FrameWatchdog::Seconds>, FrameWatchdog::Seconds) = FrameWatchdog::isStale;
    int (*nextRebuildCount)(int, std::optional<FrameWatchdog::Seconds>, FrameWatchdog::Seconds) =
        FrameWatchdog::nextRebuildCount;
    bool (*isOverBudget)(int, std::optional<FrameWatchdog::Seconds>, FrameWatchdog::Seconds) =
        FrameWatchdog::isOverBudget;
    FrameWatchdog::Seconds staleThreshold = FrameWatchdog::staleThreshold;
};

// Hands every line to `log` as soon as its case has run.
void run(const std::function<void(const QString&)>& log, const Rules& rules = {});

// The window's switch: the environment variable VTL_FRAME_WATCHDOG_SELFTEST=1 or the
// settings flag "FrameWatchdogSelfTest" (cleared here, so the flag starts one run).
bool isSwitchedOn();

// When switched on, logs "开始自测" and every line at info under "自测/帧看门狗".
// Returns whether it ran. GUI thread.
bool runIfSwitchedOn();

}  // namespace FrameWatchdogSelfTest
