#include "App/TerminationSignals.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <future>

using namespace std::chrono_literals;

namespace {

// A GUI thread that does not come back to its event loop (stuck): the signal still ends
// the process, through the forced exit, after the grace time, and the last writes come
// first.
TEST(TerminationSignals, StuckGuiThreadStillEndsTheProcessAfterTheLastWrites)
{
    std::promise<int> forced;
    std::atomic<bool> lastWritesDone{false};
    std::atomic<bool> lastWritesBeforeExit{false};
    TerminationSignals termination(nullptr, 100ms, [&](int signalNumber) {
        lastWritesBeforeExit = lastWritesDone.load();
        forced.set_value(signalNumber);
    });
    ASSERT_TRUE(termination.isInstalled());
    termination.setLastWrites([&] { lastWritesDone = true; });
    int answered = 0;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, [&](int n) { answered = n; });
    ::raise(SIGTERM);
    std::future<int> exited = forced.get_future();
    ASSERT_EQ(exited.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(exited.get(), SIGTERM);
    EXPECT_TRUE(lastWritesBeforeExit);
    EXPECT_EQ(answered, 0);
}

// With the event loop running, the GUI thread takes the signal up and nothing is forced.
TEST(TerminationSignals, ResponsiveGuiThreadQuitsItsOwnWay)
{
    std::atomic<int> forced{0};
    int answered = 0;
    {
        TerminationSignals termination(nullptr, 60s, [&](int signalNumber) { forced = signalNumber; });
        termination.setLastWrites([&] { forced = -1; });
        QObject::connect(&termination, &TerminationSignals::terminationRequested, [&](int n) { answered = n; });
        ::raise(SIGINT);
        ASSERT_TRUE(vtltest::waitUntil([&] { return answered != 0; }, 60s));
    }
    EXPECT_EQ(answered, SIGINT);
    EXPECT_EQ(forced.load(), 0);
}

}  // namespace
