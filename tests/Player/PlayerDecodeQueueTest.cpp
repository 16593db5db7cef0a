#include "Player/PlayerDecodeQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Codec = PlayerDecoder::Codec;

NALUnit unit(std::uint8_t header, std::size_t size = 16)
{
    NALUnit u;
    u.data.assign(size, 0xAB);
    u.data[0] = u.data[1] = u.data[2] = 0;
    u.data[3] = 1;
    u.data[4] = header;
    return u;
}

// A consumer that holds the worker until released and records the NAL headers it saw.
class GatedConsumer {
public:
    void consume(DecodeWork& work)
    {
        std::unique_lock lock(m_mutex);
        m_started = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        for (const NALUnit& u : work.units)
            m_seen.push_back(u.data[4]);
        ++m_done;
        m_changed.notify_all();
    }
    // False when the worker has not taken the first item in time; the gate is open then, so
    // that a late start cannot hold the queue's end.
    bool waitStarted()
    {
        std::unique_lock lock(m_mutex);
        if (m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_started; }))
            return true;
        m_open = true;
        m_changed.notify_all();
        return false;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    std::vector<std::uint8_t> waitFor(int items)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_done >= items; });
        return m_seen;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_open = false;
    int m_done = 0;
    std::vector<std::uint8_t> m_seen;
};

struct KeyFrameCase {
    Codec codec;
    std::uint8_t slice, idr, sps, pps;
};

TEST(PlayerDecodeQueueTest, AFullQueueDropsUntilTheNextKeyFrameButKeepsParameterSets)
{
    const KeyFrameCase cases[] = {
        {Codec::h264, 0x41, 0x65, 0x67, 0x68},
        {Codec::h265, 0x02, 0x26, 0x42, 0x44},  // TRAIL_R, IDR_W_RADL, SPS, PPS
    };
    for (const KeyFrameCase& c : cases) {
        GatedConsumer consumer;
        PlayerDecodeQueue queue([&](DecodeWork& w) { consumer.consume(w); }, 1 << 20, 3);
        auto push = [&](std::uint8_t header) { queue.push(DecodeWork{nullptr, c.codec, {unit(header)}}); };

        push(c.idr);  // taken by the worker, which then waits
        ASSERT_TRUE(consumer.waitStarted());
        push(c.slice);
        push(c.slice);
        push(c.slice);  // the queue holds three
        push(c.slice);  // full: dropped, and so is everything up to the next key frame
        push(c.slice);
        EXPECT_EQ(queue.pendingItems(), 3u);
        consumer.open();
        int done = 4;
        consumer.waitFor(done);
        push(c.slice);  // room again, but still no key frame: dropped
        for (std::uint8_t header : {c.sps, c.pps, c.idr, c.slice}) {
            push(header);
            consumer.waitFor(++done);
        }
        const std::vector<std::uint8_t> seen = consumer.waitFor(8);
        EXPECT_EQ(seen, (std::vector<std::uint8_t>{c.idr, c.slice, c.slice, c.slice, c.sps, c.pps, c.idr, c.slice}));
        EXPECT_EQ(queue.droppedUnits(), 3u);
    }
}

TEST(PlayerDecodeQueueTest, TheByteLimitBoundsMemoryToo)
{
    GatedConsumer consumer;
    PlayerDecodeQueue queue([&](DecodeWork& w) { consumer.consume(w); }, 1000, 1000);
    queue.push(DecodeWork{nullptr, Codec::h264, {unit(0x65, 400)}});
    ASSERT_TRUE(consumer.waitStarted());
    for (int i = 0; i < 10; ++i)
        queue.push(DecodeWork{nullptr, Codec::h264, {unit(0x41, 400)}});
    EXPECT_EQ(queue.pendingItems(), 2u);
    EXPECT_EQ(queue.droppedUnits(), 8u);
    consumer.open();
}

TEST(PlayerDecodeQueueTest, StopDropsWaitingWorkEndsTheThreadAndAllowsARestart)
{
    GatedConsumer consumer;
    PlayerDecodeQueue queue([&](DecodeWork& w) { consumer.consume(w); });
    queue.push(DecodeWork{nullptr, Codec::h264, {unit(0x65)}});
    ASSERT_TRUE(consumer.waitStarted());
    for (int i = 0; i < 5; ++i)
        queue.push(DecodeWork{nullptr, Codec::h264, {unit(0x41)}});
    // The gate opens once stop() has dropped the waiting work, so nothing queued can slip
    // through however the two threads are scheduled; a stop that keeps it still gets the
    // gate opened after a while, and fails below instead of waiting at the gate for ever.
    std::thread opener([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (queue.pendingItems() != 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        consumer.open();
    });
    queue.stop();  // waits for the running work only
    opener.join();
    EXPECT_EQ(consumer.waitFor(1).size(), 1u);
    EXPECT_EQ(queue.pendingItems(), 0u);

    queue.push(DecodeWork{nullptr, Codec::h264, {unit(0x65)}});
    EXPECT_EQ(consumer.waitFor(2).size(), 2u);
}

}  // namespace
