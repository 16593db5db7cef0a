/*
 * Waits in slices of at most kSlice until the deadline, checking the shared flag before each
 * slice, so a stop ends the wait within about one slice.
 */
#include "Discovery/StopFlag.h"

#include <algorithm>
#include <thread>

bool StopFlag::sleepFor(double seconds) const
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!requested()) {
        const auto now = Clock::now();
        if (now >= end)
            return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(end - now, kSlice));
    }
    return false;
}
