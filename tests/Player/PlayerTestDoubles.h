#pragma once

// Stand-ins for a player's clock, sessions and decoder, so its schedule can be
// driven step by step without a camera.
#include "Player/PlayerClock.h"
#include "Player/PlayerDecoder.h"
#include "Player/PlayerSession.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace playertest {

// Time that moves only when the test says so; timers fire in order as it passes.
class ManualClock : public PlayerClock {
public:
    Seconds now() const override { return Seconds(m_now.load()); }
    std::unique_ptr<Timer> start(Seconds interval, bool repeating, std::function<void()> callback) override;

    // Fires every timer that falls due within `step`, in time order, then sets the time.
    void advance(Seconds step);
    std::size_t activeTimers() const { return m_entries.size(); }

private:
    class Handle;
    struct Entry {
        double due = 0;
        double interval = 0;
        bool repeating = false;
        std::function<void()> callback;
    };

    std::atomic<double> m_now{1000.0};
    std::map<std::uint64_t, Entry> m_entries;
    std::uint64_t m_nextId = 0;
};

// How a scripted session's connect() ends.
enum class Outcome {
    refused,   // TCP connect fails: a failed report and an error
    rejected,  // a request fails (401): an error only
    plays,     // reaches playing
    hangs,     // waits until torn down
};

class FakeSession : public PlayerSession {
public:
    FakeSession(QString url, Outcome outcome) : m_url(std::move(url)), m_outcome(outcome) {}

    void setHandlers(std::function<void(State)> onStateChange, std::function<void(RTPPacket)> onRTP) override;
    std::optional<RTSPError> connect() override;
    void teardown() override;
    QString videoCodec() const override { return m_codec; }
    std::int64_t videoPayloadType() const override { return 96; }
    std::vector<std::vector<std::uint8_t>> parameterSets() const override { return {}; }

    // As the reader thread would: one RTP packet carrying one picture.
    void deliverPicture();
    // One packet carrying one slice of the picture with `timestamp`.
    void deliverSlice(std::uint32_t timestamp, bool marker);
    // As the reader's end would: the camera closed the connection.
    void dropConnection();

    const QString& url() const { return m_url; }
    bool isTornDown() const;

    QString m_codec = QStringLiteral("H264");

private:
    const QString m_url;
    const Outcome m_outcome;
    std::function<void(State)> m_onState;
    std::function<void(RTPPacket)> m_onRTP;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_tornDown = false;
    std::uint16_t m_sequence = 0;
    std::uint32_t m_timestamp = 0;
};

// Makes the sessions a player asks for, with outcomes from a script.
class FakeNetwork {
public:
    Outcome defaultOutcome = Outcome::plays;
    std::deque<Outcome> script;  // consumed first, one per session

    PlayerSessionFactory factory();
    std::size_t attempts() const;
    std::shared_ptr<FakeSession> session(std::size_t index) const;
    std::shared_ptr<FakeSession> last() const { return session(attempts() - 1); }

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<FakeSession>> m_sessions;
};

// Turns every unit it is fed into one 64×48 picture.
class FakeDecoder : public PlayerDecoder {
public:
    void setHandlers(std::function<void(const VideoFrame&)> onFrame, std::function<void(int, int)> onResolution,
                     std::function<void(const QString&)> onFailure) override;
    void configure(const std::vector<std::vector<std::uint8_t>>&) override {}
    void feed(std::span<const std::uint8_t> unit, std::uint32_t timestamp, bool endsAccessUnit) override;
    // Asked by the pipeline only, under its lock, once a work item is fed: the answer
    // becomes the player's count before the lock is let go.
    std::uint64_t decodeCount() const override;

    // The count the pipeline last took from this decoder.
    std::uint64_t countTaken() const { return m_taken.load(); }

    static VideoFrame makeFrame(int width, int height);

private:
    std::function<void(const VideoFrame&)> m_onFrame;
    std::function<void(int, int)> m_onResolution;
    std::atomic<std::uint64_t> m_count{0};  // fed on the decode thread, read by tests
    mutable std::atomic<std::uint64_t> m_taken{0};
};

// The log history once everything logged so far has reached it (GUI thread).
int countLogged(const QString& message);
QStringList loggedUnder(const QString& category);

}  // namespace playertest
