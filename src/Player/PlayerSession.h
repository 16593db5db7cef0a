#pragma once

#include "Rtp/RTPPacket.h"
#include "Rtsp/RTSPClient.h"
#include "Rtsp/RTSPError.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One connection attempt of a player: what the player needs of an RTSP client. The
// program uses RTSPClient (rtspPlayerSession); tests script their own.
class PlayerSession {
public:
    using State = RTSPClient::State;

    virtual ~PlayerSession() = default;

    // Set once, before connect(). They run on the session's threads as RTSPClient's
    // onStateChange and onRTP do.
    virtual void setHandlers(std::function<void(State)> onStateChange, std::function<void(RTPPacket)> onRTP) = 0;
    // Blocking and bounded in time; never called on the GUI thread.
    virtual std::optional<RTSPError> connect() = 0;
    // Any thread; ends the connection and its reader before returning.
    virtual void teardown() = 0;

    // Known once DESCRIBE has been answered.
    virtual QString videoCodec() const = 0;
    virtual std::int64_t videoPayloadType() const = 0;
    virtual std::vector<std::vector<std::uint8_t>> parameterSets() const = 0;
};

using PlayerSessionFactory =
    std::function<std::shared_ptr<PlayerSession>(const QString& url, const QString& username, const QString& password)>;

// Sessions over RTSPClient.
std::shared_ptr<PlayerSession> rtspPlayerSession(const QString& url, const QString& username, const QString& password);
// Sessions over RTSPClient with other time-outs than its own.
PlayerSessionFactory rtspPlayerSessions(RTSPClient::Timeouts timeouts);
