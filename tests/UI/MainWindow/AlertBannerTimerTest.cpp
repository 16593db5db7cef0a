/*
 * Checks that AlertBannerTimer clears the shared EventStore's alert a fixed time after each alert
 * is set. It runs on FakeTimers, a virtual clock: the timer is built with its scheduler, and each
 * test sets alerts on the store, advances virtual time and reads the shown alert through shownID.
 * The store is a shared singleton, so SetUp and TearDown clear its alert so that no test sees
 * another's.
 */
#include "Events/EventStore.h"
#include "UI/MainWindow/AlertBannerTimer.h"
#include "support/UiFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Timers on a virtual clock: advance() fires what has come due, in order.
class FakeTimers {
public:
    AlertBannerTimer::Scheduler scheduler()
    {
        // The scheduler captures this, so it must not outlive the FakeTimers; it only records the
        // callback, and nothing fires until advance.
        return [this](std::chrono::milliseconds delay, std::function<void()> fire) {
            m_pending.push_back({m_now + delay, std::move(fire)});
        };
    }
    void advance(std::chrono::milliseconds by)
    {
        const auto until = m_now + by;
        // Each pass fires the earliest timer due by until, and among equal due times the first
        // added; rescanning after each firing lets a callback schedule a timer that still fires in
        // the same advance.
        for (;;) {
            auto next = m_pending.end();
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
                if (it->due <= until && (next == m_pending.end() || it->due < next->due))
                    next = it;
            }
            if (next == m_pending.end())
                break;
            // The clock moves to the due time before firing, so a delay scheduled from a callback
            // counts from that moment.
            m_now = next->due;
            // The callback is moved out and erased before the call, so one that pushes a new timer
            // cannot invalidate it.
            auto fire = std::move(next->fire);
            m_pending.erase(next);
            fire();
        }
        m_now = until;
    }

private:
    struct Pending {
        std::chrono::milliseconds due;
        std::function<void()> fire;
    };
    std::chrono::milliseconds m_now{0};
    std::vector<Pending> m_pending;
};

class AlertBannerTimerTest : public ::testing::Test {
protected:
    void SetUp() override { store.setAlertEvent(std::nullopt); }
    void TearDown() override { store.setAlertEvent(std::nullopt); }

    std::optional<QUuid> shownID() const
    {
        return store.alertEvent() ? std::optional(store.alertEvent()->id) : std::nullopt;
    }

    EventStore& store = EventStore::shared();
    FakeTimers timers;
    // Members initialise in declaration order, so store and timers exist before timer is built
    // from them.
    AlertBannerTimer timer{store, nullptr, timers.scheduler()};
};

}  // namespace

TEST_F(AlertBannerTimerTest, AlertShowsForEightSecondsFromItsArrival)
{
    const CameraEvent alert = uitest::makeAlert(QUuid::createUuid());
    store.setAlertEvent(alert);
    // 7999 ms keeps the alert; the next 1 ms reaches its 8000 ms due time.
    timers.advance(7999ms);
    EXPECT_EQ(shownID(), alert.id);
    timers.advance(1ms);
    EXPECT_FALSE(shownID());
}

TEST_F(AlertBannerTimerTest, ReplacingAlertGetsItsOwnFullTime)
{
    const CameraEvent first = uitest::makeAlert(QUuid::createUuid());
    const CameraEvent second = uitest::makeAlert(QUuid::createUuid());
    store.setAlertEvent(first);
    timers.advance(3s);
    store.setAlertEvent(second);
    // First is due at 8000 ms and second at 11000 ms; at 8000 ms second still shows, at 10999 ms
    // too, and at 11000 ms it is cleared.
    timers.advance(5s);  // the first alert's time is up
    EXPECT_EQ(shownID(), second.id);
    timers.advance(3s - 1ms);
    EXPECT_EQ(shownID(), second.id);
    timers.advance(1ms);
    EXPECT_FALSE(shownID());
}

TEST_F(AlertBannerTimerTest, AlertAfterDismissalGetsFullTimeEvenWhenItIsTheSameEvent)
{
    const CameraEvent alert = uitest::makeAlert(QUuid::createUuid());
    store.setAlertEvent(alert);
    timers.advance(5s);
    store.setAlertEvent(std::nullopt);  // dismissed
    timers.advance(1s);
    store.setAlertEvent(alert);  // raised again with the same record
    // Raised at 0 ms, dismissed at 5000, raised again at 6000; advancing to 13000 passes the first
    // showing's 8000 ms point.
    timers.advance(7s);
    EXPECT_EQ(shownID(), alert.id) << "the dismissed showing's timer must not clear the new one";
    timers.advance(1s);
    EXPECT_FALSE(shownID());
}
