#pragma once

#include <atomic>
#include <chrono>
#include <memory>

// Lets one thread call off the blocking discovery work of another. Copies share one
// flag; the blocking loops look at it at least every kSlice, so a stop takes effect
// within about that time.
class StopFlag {
public:
    static constexpr std::chrono::milliseconds kSlice{100};

    void request() const { m_flag->store(true); }
    bool requested() const { return m_flag->load(); }

    // Sleeps for seconds, in slices; false (at once) when a stop is asked meanwhile.
    bool sleepFor(double seconds) const;

private:
    std::shared_ptr<std::atomic_bool> m_flag = std::make_shared<std::atomic_bool>(false);
};
