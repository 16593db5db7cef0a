/*
 * Implements the stall and rebuild-budget rules as stateless comparisons of Seconds values.
 */
#include "Player/FrameWatchdog.h"

namespace FrameWatchdog {

bool isStale(std::optional<Seconds> lastFrameAt, Seconds now)
{
    return lastFrameAt && now - *lastFrameAt >= staleThreshold;
}

int nextRebuildCount(int previous, std::optional<Seconds> lastRebuildAt, Seconds now)
{
    // Previous 2 with the last rebuild 30 s ago gives 3; 121 s ago gives 1.
    if (!lastRebuildAt || now - *lastRebuildAt >= rebuildWindow)
        return 1;
    return previous + 1;
}

bool isOverBudget(int count, std::optional<Seconds> lastRebuildAt, Seconds now)
{
    // With budget 3, a count of 4 with the last rebuild 60 s ago is over budget, while a count of
    // 3 is not.
    return lastRebuildAt && count > rebuildBudget && now - *lastRebuildAt < rebuildWindow;
}

}  // namespace FrameWatchdog
