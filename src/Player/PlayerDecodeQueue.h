#pragma once

#include "Rtp/NALUnit.h"
#include "Player/PlayerDecoder.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The NAL units of one RTP packet, bound to the decoder they were meant for.
struct DecodeWork {
    std::shared_ptr<PlayerDecoder> decoder;
    PlayerDecoder::Codec codec = PlayerDecoder::Codec::h264;
    std::vector<NALUnit> units;
};

// One player's serial decode worker ("vtl.decode"), a thread that runs from the first
// work until stop(). The queue is bounded: when the decoder falls behind, work is dropped until
// the next key frame, since pictures between would only decode to garbage. Parameter
// sets are kept meanwhile so the key frame can decode.
class PlayerDecodeQueue {
public:
    static constexpr std::size_t kDefaultMaxBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kDefaultMaxItems = 4096;

    explicit PlayerDecodeQueue(std::function<void(DecodeWork&)> consume, std::size_t maxBytes = kDefaultMaxBytes,
                               std::size_t maxItems = kDefaultMaxItems);
    ~PlayerDecodeQueue();  // stop()
    PlayerDecodeQueue(const PlayerDecodeQueue&) = delete;
    PlayerDecodeQueue& operator=(const PlayerDecodeQueue&) = delete;

    // Any thread; never blocks on the consumer.
    void push(DecodeWork work);
    // Drops what has not started yet.
    void clear();
    // Drops what is waiting, lets the running work finish and ends the thread; the
    // next push starts a new one. Not from within the consumer.
    void stop();

    std::uint64_t droppedUnits() const;
    std::size_t pendingItems() const;

    // NAL types that let decoding start afresh, and parameter sets.
    static bool isKeyFrame(const NALUnit& unit, PlayerDecoder::Codec codec);
    static bool isParameterSet(const NALUnit& unit, PlayerDecoder::Codec codec);

private:
    void run();
    // Between a full queue and the next key frame: keeps only what may still decode.
    void filterWhileSkipping(DecodeWork& work);

    std::function<void(DecodeWork&)> m_consume;
    const std::size_t m_maxBytes;
    const std::size_t m_maxItems;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<DecodeWork> m_items;
    std::size_t m_bytes = 0;
    bool m_skipping = false;
    bool m_stopping = false;
    std::uint64_t m_dropped = 0;
    std::thread m_thread;
};
