/*
 * Adapts RTSPClient to PlayerSession by forwarding each call to a shared client. The factories
 * create the client, optionally set its time-outs, and wrap it.
 */
#include "Player/PlayerSession.h"

namespace {

class RTSPPlayerSession : public PlayerSession {
public:
    explicit RTSPPlayerSession(std::shared_ptr<RTSPClient> client) : m_client(std::move(client)) {}

    // The reader keeps the client alive on its own: end the connection with us.
    ~RTSPPlayerSession() override { m_client->teardown(); }

    void setHandlers(std::function<void(State)> onStateChange, std::function<void(RTPPacket)> onRTP) override
    {
        // Installed on the client itself, so they run on whichever threads the client invokes them
        // from.
        m_client->onStateChange = std::move(onStateChange);
        m_client->onRTP = std::move(onRTP);
    }

    std::optional<RTSPError> connect() override { return m_client->connect(); }
    void teardown() override { m_client->teardown(); }
    QString videoCodec() const override { return m_client->videoCodec(); }
    std::int64_t videoPayloadType() const override { return m_client->videoPayloadType(); }
    std::vector<std::vector<std::uint8_t>> parameterSets() const override { return m_client->parameterSets(); }

private:
    std::shared_ptr<RTSPClient> m_client;
};

}  // namespace

std::shared_ptr<PlayerSession> rtspPlayerSession(const QString& url, const QString& username, const QString& password)
{
    return std::make_shared<RTSPPlayerSession>(RTSPClient::create(url, username, password));
}

PlayerSessionFactory rtspPlayerSessions(RTSPClient::Timeouts timeouts)
{
    // The time-outs are captured by value, so every session this factory makes gets the same ones.
    return [timeouts](const QString& url, const QString& username, const QString& password) {
        std::shared_ptr<RTSPClient> client = RTSPClient::create(url, username, password);
        client->setTimeouts(timeouts);
        // Converted to the base pointer so the lambda's return type matches PlayerSessionFactory.
        return std::shared_ptr<PlayerSession>(std::make_shared<RTSPPlayerSession>(std::move(client)));
    };
}
