/*
 * Feeds DecodeWork from any thread to one worker that calls the consumer for each item in order.
 * push() counts items and bytes under m_mutex and starts the worker thread on demand. Past either
 * limit, it drops the incoming units that are not parameter sets, and filterWhileSkipping keeps
 * dropping them until a key frame arrives. run() pops under the lock but consumes without it.
 * clear() and stop() swap the queue out under the lock, so the work it holds, and the decoders
 * that work points to, are destroyed after the lock is released.
 */
#include "Player/PlayerDecodeQueue.h"

#include <pthread.h>

#include <algorithm>

namespace {

// Returns -1 when the unit holds no more than the start code, so there is no header byte to read.
int nalType(const NALUnit& unit, PlayerDecoder::Codec codec)
{
    // Units carry the 4-byte start code; the NAL header follows it.
    if (unit.data.size() <= 4)
        return -1;
    return nalHeaderType(unit.data[4], codec == PlayerDecoder::Codec::h265);
}

std::size_t sizeOf(const DecodeWork& work)
{
    std::size_t bytes = 0;
    for (const NALUnit& unit : work.units)
        bytes += unit.data.size();
    return bytes;
}

}  // namespace

PlayerDecodeQueue::PlayerDecodeQueue(std::function<void(DecodeWork&)> consume, std::size_t maxBytes,
                                     std::size_t maxItems)
    : m_consume(std::move(consume)), m_maxBytes(maxBytes), m_maxItems(std::max<std::size_t>(maxItems, 1))
{
}

PlayerDecodeQueue::~PlayerDecodeQueue()
{
    stop();
}

bool PlayerDecodeQueue::isKeyFrame(const NALUnit& unit, PlayerDecoder::Codec codec)
{
    return isKeyPictureType(nalType(unit, codec), codec == PlayerDecoder::Codec::h265);
}

bool PlayerDecodeQueue::isParameterSet(const NALUnit& unit, PlayerDecoder::Codec codec)
{
    const int type = nalType(unit, codec);
    if (codec == PlayerDecoder::Codec::h264)
        return type == 7 || type == 8;    // SPS, PPS
    return type >= 32 && type <= 34;      // VPS, SPS, PPS
}

void PlayerDecodeQueue::filterWhileSkipping(DecodeWork& work)
{
    std::vector<NALUnit> kept;
    // The key-frame test comes first, so the key frame itself is kept: while skipping, units [P,
    // K, P] keep K and the P after it, and drop and count the first P.
    for (NALUnit& unit : work.units) {
        if (m_skipping && isKeyFrame(unit, work.codec))
            m_skipping = false;
        if (!m_skipping || isParameterSet(unit, work.codec))
            kept.push_back(std::move(unit));
        else
            ++m_dropped;
    }
    work.units = std::move(kept);
}

void PlayerDecodeQueue::push(DecodeWork work)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        const std::size_t bytes = sizeOf(work);
        // With the byte limit hit but item room left, parameter sets still enter the queue; at the
        // item limit even they are discarded, without being counted as dropped.
        if (m_items.size() >= m_maxItems || m_bytes + bytes > m_maxBytes) {
            // Full: what is queued still decodes; everything up to the next key frame goes.
            m_skipping = true;
            for (const NALUnit& unit : work.units)
                m_dropped += isParameterSet(unit, work.codec) ? 0 : 1;
            std::erase_if(work.units, [&](const NALUnit& unit) { return !isParameterSet(unit, work.codec); });
            if (work.units.empty() || m_items.size() >= m_maxItems)
                return;
        } else if (m_skipping) {
            filterWhileSkipping(work);
        }
        if (work.units.empty())
            return;
        // Recounted, since filtering may have removed units.
        m_bytes += sizeOf(work);
        m_items.push_back(std::move(work));
        // The thread starts on the first accepted work, and again after stop() has taken the old
        // one.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void PlayerDecodeQueue::clear()
{
    std::deque<DecodeWork> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_items);
        m_bytes = 0;
        m_skipping = false;
    }
    // The decoders they hold are released outside the lock.
}

// m_stopping makes concurrent push() calls return at once and tells the worker to exit once its
// current consume returns; the join happens outside the lock because the worker needs the lock to
// see the flag.
void PlayerDecodeQueue::stop()
{
    std::thread thread;
    std::deque<DecodeWork> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_items);
        m_bytes = 0;
        m_skipping = false;
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    if (thread.joinable())
        thread.join();
    std::lock_guard lock(m_mutex);
    // Cleared after the join so the next push starts a new thread; pushes made between setting and
    // clearing the flag are discarded uncounted.
    m_stopping = false;
}

std::uint64_t PlayerDecodeQueue::droppedUnits() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

std::size_t PlayerDecodeQueue::pendingItems() const
{
    std::lock_guard lock(m_mutex);
    return m_items.size();
}

void PlayerDecodeQueue::run()
{
    pthread_setname_np(pthread_self(), "vtl.decode");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_items.empty(); });
        if (m_stopping)
            return;
        DecodeWork work = std::move(m_items.front());
        m_items.pop_front();
        // Bytes are freed at pop, so a slow consume does not hold room under the byte limit.
        m_bytes -= sizeOf(work);
        lock.unlock();
        // Called without the lock, so push() never waits on the consumer.
        m_consume(work);
        work = {};  // release the decoder before waiting
        lock.lock();
    }
}
