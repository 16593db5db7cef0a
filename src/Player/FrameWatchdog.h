#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// The player's stall rules as pure functions of their inputs. Times are seconds on
// the player's clock; only differences between them matter.
namespace FrameWatchdog {

using Seconds = std::chrono::duration<double>;

// No new picture for this long rebuilds the session.
inline constexpr Seconds staleThreshold{10.0};
// Rebuilds closer together than this belong to one run.
inline constexpr Seconds rebuildWindow{120.0};
// Rebuilds a run may make; the next stall fails the stream.
inline constexpr int rebuildBudget = 3;

// False before the first picture; exactly the threshold counts as stale.
bool isStale(std::optional<Seconds> lastFrameAt, Seconds now);

// The count of the rebuild about to happen: 1 starts a new run.
int nextRebuildCount(int previous, std::optional<Seconds> lastRebuildAt, Seconds now);

// `lastRebuildAt` is the rebuild before the one counted by `count`.
bool isOverBudget(int count, std::optional<Seconds> lastRebuildAt, Seconds now);

}  // namespace FrameWatchdog
