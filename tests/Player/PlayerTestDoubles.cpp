/*
 * Drives a player under test without real time, network or decoding. ManualClock keeps timers in a
 * map keyed by id and fires them only from advance(); each Handle removes its own entry when
 * destroyed. FakeNetwork's factory makes FakeSession objects whose connect() follows one Outcome,
 * taken from the script or else the default, and it keeps every session so tests can reach it by
 * attempt number. FakeSession and FakeDecoder push states, packets and 64×48 frames straight into
 * the handlers the player installs. FakeSession calls its handlers without checking them, so
 * setHandlers must come before connect() or any deliver call.
 */
#include "PlayerTestDoubles.h"

#include "Log/LogCenter.h"
#include "support/LogWatch.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>

namespace playertest {

// ---- ManualClock ----

class ManualClock::Handle : public PlayerClock::Timer {
public:
    Handle(ManualClock& clock, std::uint64_t id) : m_clock(clock), m_id(id) {}
    // Destroying the handle cancels its timer. Erasing an id that is already gone, such as a fired
    // one-shot, does nothing.
    ~Handle() override { m_clock.m_entries.erase(m_id); }

private:
    ManualClock& m_clock;
    std::uint64_t m_id;
};

std::unique_ptr<PlayerClock::Timer> ManualClock::start(Seconds interval, bool repeating, std::function<void()> callback)
{
    // Ids start at 1 and only grow, so a lower id means an earlier start; advance() uses this to
    // order timers due at the same moment.
    const std::uint64_t id = ++m_nextId;
    // The due time is absolute: with the clock at its initial 1000.0, a 0.5 s timer is due at
    // 1000.5.
    m_entries[id] = Entry{m_now.load() + interval.count(), interval.count(), repeating, std::move(callback)};
    return std::make_unique<Handle>(*this, id);
}

void ManualClock::advance(Seconds step)
{
    const double target = m_now.load() + step.count();
    for (;;) {
        // The whole map is scanned each round because callbacks can add or remove entries; when
        // two timers are due at once, the lower id fires first.
        auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
            return a.second.due < b.second.due || (a.second.due == b.second.due && a.first < b.first);
        });
        // The 1e-9 slack lets a timer due exactly at the target still fire despite floating-point
        // rounding, for example one whose due time was built from repeated 0.1 s sums.
        if (next == m_entries.end() || next->second.due > target + 1e-9)
            break;
        // Time jumps to each timer's due moment before it fires, so now() inside a callback reads
        // that moment, not the final target.
        m_now.store(next->second.due);
        // The callback may end its own timer or start others: run a copy.
        std::function<void()> callback = next->second.callback;
        // A repeating timer is rescheduled before its callback runs, so it fires once per interval
        // within one step: a 0.25 s timer started at 1000.0 fires four times in advance(1), the
        // last at 1001.0.
        if (next->second.repeating)
            next->second.due += next->second.interval;
        else
            m_entries.erase(next);
        callback();
    }
    // The step always ends exactly at the target, even when no timer fell due.
    m_now.store(target);
}

// ---- FakeSession ----

void FakeSession::setHandlers(std::function<void(State)> onStateChange, std::function<void(RTPPacket)> onRTP)
{
    m_onState = std::move(onStateChange);
    m_onRTP = std::move(onRTP);
}

std::optional<RTSPError> FakeSession::connect()
{
    // Every outcome first reports connecting. Refused then adds failed and plays adds playing;
    // rejected and hangs report nothing more from here.
    m_onState(State::connecting);
    switch (m_outcome) {
    case Outcome::refused:
        m_onState(State::failed);
        return RTSPError::connectionFailed(QStringLiteral("连接被拒绝"));
    case Outcome::rejected:
        return RTSPError::of(RTSPError::Kind::unauthorized);
    case Outcome::plays:
        m_onState(State::playing);
        return std::nullopt;
    case Outcome::hangs: {
        std::unique_lock lock(m_mutex);
        // Blocks the calling thread until teardown() sets the flag from another thread; the
        // predicate also covers a teardown that happened before the wait began.
        m_changed.wait(lock, [this] { return m_tornDown; });
        return RTSPError::connectionFailed(QStringLiteral("会话已关闭"));
    }
    }
    return std::nullopt;
}

void FakeSession::teardown()
{
    {
        std::lock_guard lock(m_mutex);
        // Only the first teardown wakes waiters and reports idle; later calls return at once.
        if (std::exchange(m_tornDown, true))
            return;
    }
    m_changed.notify_all();
    m_onState(State::idle);
}

bool FakeSession::isTornDown() const
{
    std::lock_guard lock(m_mutex);
    return m_tornDown;
}

void FakeSession::deliverPicture()
{
    RTPPacket packet;
    packet.payloadType = 96;
    packet.sequence = m_sequence++;
    // The timestamp is raised before use, so the first picture carries 3000 and the second 6000.
    // Sequence numbers are shared with deliverSlice and wrap after 65535.
    packet.timestamp = m_timestamp += 3000;
    packet.marker = true;
    packet.payload = {0x65, 0x88, 0x84, 0x00};  // one IDR slice
    m_onRTP(std::move(packet));
}

void FakeSession::deliverSlice(std::uint32_t timestamp, bool marker)
{
    RTPPacket packet;
    packet.payloadType = 96;
    packet.sequence = m_sequence++;
    packet.timestamp = timestamp;
    packet.marker = marker;
    packet.payload = {0x41, 0x9A, 0x00, 0x00};  // one non-IDR slice
    m_onRTP(std::move(packet));
}

void FakeSession::dropConnection()
{
    // Reports failure only; the session is not marked as torn down.
    m_onState(State::failed);
}

// ---- FakeNetwork ----

PlayerSessionFactory FakeNetwork::factory()
{
    // The lambda captures this, so the FakeNetwork must outlive any player holding the factory.
    // The url is recorded; the user and password are ignored.
    return [this](const QString& url, const QString&, const QString&) {
        std::lock_guard lock(m_mutex);
        Outcome outcome = defaultOutcome;
        // Each new session takes the next scripted outcome; once the script is empty, every
        // further session gets defaultOutcome.
        if (!script.empty()) {
            outcome = script.front();
            script.pop_front();
        }
        // Every session is kept, so attempts() counts all sessions ever created and session(0) is
        // the first attempt.
        m_sessions.push_back(std::make_shared<FakeSession>(url, outcome));
        return m_sessions.back();
    };
}

std::size_t FakeNetwork::attempts() const
{
    std::lock_guard lock(m_mutex);
    return m_sessions.size();
}

std::shared_ptr<FakeSession> FakeNetwork::session(std::size_t index) const
{
    std::lock_guard lock(m_mutex);
    // An index out of range gives nullptr rather than throwing.
    return index < m_sessions.size() ? m_sessions[index] : nullptr;
}

// ---- FakeDecoder ----

void FakeDecoder::setHandlers(std::function<void(const VideoFrame&)> onFrame, std::function<void(int, int)> onResolution,
                              std::function<void(const QString&)>)
{
    // The failure handler is dropped; this decoder never reports a failure.
    m_onFrame = std::move(onFrame);
    m_onResolution = std::move(onResolution);
}

void FakeDecoder::feed(std::span<const std::uint8_t>, std::uint32_t, bool)
{
    // The count is raised before the check, so only the very first feed reports the resolution,
    // and it does so before its frame.
    if (++m_count == 1 && m_onResolution)
        m_onResolution(64, 48);
    if (m_onFrame)
        m_onFrame(makeFrame(64, 48));
}

std::uint64_t FakeDecoder::decodeCount() const
{
    const std::uint64_t count = m_count.load();
    // Records the value handed out, so countTaken() shows what the pipeline last saw even after
    // later feeds raise the count.
    m_taken.store(count);
    return count;
}

VideoFrame FakeDecoder::makeFrame(int width, int height)
{
    AVFrame* frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(frame, 0);
    VideoFrame result = VideoFrame::referencing(frame);
    // The local AVFrame is freed right after referencing(), so the returned VideoFrame is what
    // carries the picture out of this call.
    av_frame_free(&frame);
    return result;
}

// ---- Log ----

namespace {

const QList<LogEntry>& settledLog()
{
    // Both lookups below go through this, so neither reads the history before pending entries have
    // landed.
    logwatch::settle();
    return LogCenter::shared().entries();
}

}  // namespace

int countLogged(const QString& message)
{
    const auto& entries = settledLog();
    // Counts whole-message matches only.
    return int(std::count_if(entries.begin(), entries.end(), [&](const LogEntry& e) { return e.message == message; }));
}

QStringList loggedUnder(const QString& category)
{
    QStringList lines;
    // Keeps history order and any duplicates.
    for (const LogEntry& entry : settledLog())
        if (entry.category == category)
            lines << entry.message;
    return lines;
}

}  // namespace playertest
