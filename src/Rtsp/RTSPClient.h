#pragma once

#include "Rtp/RTPPacket.h"
#include "Rtsp/RTSPAddress.h"
#include "Rtsp/RTSPAuth.h"
#include "Rtsp/RTSPError.h"
#include "Rtsp/RTSPResponse.h"
#include "Rtsp/SDPInfo.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <variant>
#include <vector>

class InterleavedFramer;

// One RTSP/1.0 session with one camera stream over one TCP connection, RTP and RTCP
// interleaved on channels 0-1, video only. connect() runs OPTIONS, DESCRIBE, SETUP and
// PLAY (answering a 401 with Basic or Digest); from then on the reader thread
// "RTSPReader" hands every RTP packet to onRTP until teardown(). After PLAY the client
// writes nothing more (no TEARDOWN, keep-alive or RTCP report).
//
// One client serves one connection attempt; make a new one for the next. The reader
// thread keeps the client alive while it runs, so dropping the last outside reference
// does not end a live connection: teardown() does (and so does destruction).
class RTSPClient : public std::enable_shared_from_this<RTSPClient> {
    struct Passkey {};

public:
    enum class State { idle, connecting, ready, playing, failed };  // ready is never entered
    static QString stateName(State state);
    static std::optional<State> stateFromName(const QString& name);

    using AuthScheme = RTSPAuth::Scheme;

    struct Timeouts {
        std::chrono::milliseconds connect{5000};  // name lookup and TCP connect together
        std::chrono::milliseconds reply{10000};   // each request's reply
    };

    // Embedded credentials are split off the address; non-empty arguments win over them.
    // No network activity.
    static std::shared_ptr<RTSPClient> create(const QString& url, const QString& username = {},
                                              const QString& password = {});
    RTSPClient(Passkey, const QString& url, const QString& username, const QString& password);
    ~RTSPClient();
    RTSPClient(const RTSPClient&) = delete;
    RTSPClient& operator=(const RTSPClient&) = delete;

    // Set before connect(). No lock of the client is held while any of them runs.
    // onRTP: every parsed RTP packet of an even channel, on the reader thread.
    std::function<void(RTPPacket)> onRTP;
    // onRTCP: each odd-channel payload, on the reader thread; the bytes are valid during the call.
    std::function<void(std::span<const std::uint8_t>)> onRTCP;
    // onStateChange: every state change, on the thread making it: the connect() caller for
    // connecting, playing and a failed TCP connect; the teardown() caller for idle; the
    // GUI thread (a queued task) for the failed that follows the reader's end.
    std::function<void(State)> onStateChange;

    void setTimeouts(Timeouts timeouts) { m_timeouts = timeouts; }

    // Blocks until PLAY is answered with 2xx (no error) or the session cannot start.
    // Call it off the GUI thread. Every wait is bounded by the timeouts, and teardown()
    // or the end of the connection fails a waiting request at once.
    std::optional<RTSPError> connect();

    // Synchronous, from any thread (also from a callback): wakes and joins the reader,
    // closes the socket and reports idle. Does nothing without a connection.
    void teardown();

    State state() const;
    const QUrl& url() const { return m_url; }
    const QString& username() const { return m_username; }

    // Set while DESCRIBE is answered, unchanged afterwards.
    QString videoCodec() const;
    std::int64_t videoPayloadType() const;
    std::vector<std::vector<std::uint8_t>> parameterSets() const;

    // RTP packets parsed so far, whatever their payload type; never reset.
    std::uint64_t videoPacketCount() const { return m_videoPacketCount.load(); }

private:
    RTSPClient(const RTSPAddress::Target& target, const QString& username, const QString& password);

    using Reply = std::variant<RTSPResponse, RTSPError>;
    struct PendingRequest {
        std::int64_t cseq = 0;
        std::optional<RTSPResponse> response;
    };

    // Session side (the thread running connect()).
    Reply request(const QString& method, const std::vector<std::string>& extraHeaders,
                  const std::optional<QString>& path = std::nullopt);
    // request() that turns a status outside 2xx into serverRejected.
    Reply acceptedReply(const QString& method, const std::vector<std::string>& extraHeaders,
                        const std::optional<QString>& path = std::nullopt);
    Reply sendRequest(const QString& method, const std::vector<std::string>& extraHeaders,
                      const std::optional<QString>& path);
    std::variant<SDPInfo, RTSPError> describe();
    std::optional<RTSPError> setup(const std::optional<SDPInfo::Track>& track);
    std::optional<RTSPError> play();
    Reply sendAndWait(const std::string& text, std::int64_t cseq, const QString& method);

    // Reader side.
    void startReadThread(int fd);
    QString readLoop(int fd);
    bool drain(InterleavedFramer& framer);
    void handleResponse(RTSPResponse response);
    void readerEnded(const QString& reason);
    void failIfActive();
    void failPending(const QString& reason);

    void setState(State state);

    const QUrl m_url;
    const QString m_username;
    const QString m_password;  // memory only, never logged
    Timeouts m_timeouts;

    // Written only by the connect() thread before PLAY is sent.
    std::int64_t m_cseq = 0;
    std::string m_session;
    std::optional<RTSPAuth::Challenge> m_challenge;
    QUrl m_controlBase;

    mutable std::mutex m_infoLock;
    QString m_videoCodec;
    std::int64_t m_videoPayloadType = 96;
    std::vector<std::vector<std::uint8_t>> m_parameterSets;

    std::atomic<std::uint64_t> m_videoPacketCount{0};

    mutable std::mutex m_stateLock;  // m_state, m_socketFD, m_reader
    State m_state = State::idle;
    int m_socketFD = -1;
    std::thread m_reader;
    std::atomic<bool> m_cancelled{false};

    std::mutex m_sendLock;  // held while writing; teardown() closes the socket under it

    std::mutex m_pendingLock;
    std::condition_variable m_pendingChanged;
    std::vector<PendingRequest*> m_pending;
    std::optional<QString> m_closedReason;  // set once no reply can come any more
};
