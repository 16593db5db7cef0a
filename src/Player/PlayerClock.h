#pragma once

#include <chrono>
#include <functional>
#include <memory>

// Time as the player sees it: the watchdog's "now" and the timers of its retries,
// probes and meters. The program runs on real time; tests pass a clock that runs
// faster or that they advance by hand.
class PlayerClock {
public:
    using Seconds = std::chrono::duration<double>;

    // Ends the timer when destroyed, also from within its own callback.
    class Timer {
    public:
        virtual ~Timer() = default;
    };

    virtual ~PlayerClock() = default;

    // Any thread.
    virtual Seconds now() const = 0;

    // GUI thread: calls `callback` on the GUI thread after `interval`, then every
    // `interval` again when `repeating`, until the returned timer is destroyed.
    virtual std::unique_ptr<Timer> start(Seconds interval, bool repeating, std::function<void()> callback) = 0;
};

// Real time, optionally run faster: a scale of 0.01 makes a 10 s wait last 100 ms.
class ScaledClock : public PlayerClock {
public:
    explicit ScaledClock(double scale = 1.0);

    Seconds now() const override;
    std::unique_ptr<Timer> start(Seconds interval, bool repeating, std::function<void()> callback) override;

private:
    double m_scale;
    std::chrono::steady_clock::time_point m_origin;
};
