/*
 * Builds the live links of the PTZ controller: an adapter that hands each PTZ request unchanged to
 * an OnvifClient, and a capability source backed by the shared CapabilityStore. live() pairs that
 * source with onvifClientFactory(), whose factory wraps a fresh OnvifClient on every call. The
 * capability source answers through a private QObject used as the Qt context, so replies that are
 * queued or connected through it are not delivered once the source is destroyed.
 */
#include "Ptz/PTZControllerLinks.h"

#include "Onvif/CapabilityStore.h"
#include "Onvif/OnvifClient.h"

#include <QTimer>

namespace {

// PTZOperations straight onto the ONVIF client, which keeps itself alive per request.
class OnvifPTZOperations final : public PTZOperations {
public:
    // Holds the client by shared pointer. Every request forwards its arguments and callback as
    // they are, with no checks or retries of its own.
    explicit OnvifPTZOperations(std::shared_ptr<OnvifClient> client) : m_client(std::move(client)) {}

    void getPTZStatus(const QString& profileToken, Callback<PTZStatus> done) override
    {
        m_client->getPTZStatus(profileToken, std::move(done));
    }
    void continuousMove(const QString& profileToken, double pan, double tilt, double zoom, const QString& timeout,
                        Callback<Done> done) override
    {
        m_client->continuousMove(profileToken, pan, tilt, zoom, timeout, std::move(done));
    }
    void stop(const QString& profileToken, bool panTilt, bool zoom, Callback<Done> done) override
    {
        m_client->stop(profileToken, panTilt, zoom, std::move(done));
    }
    void absoluteMove(const QString& profileToken, double pan, double tilt, std::optional<double> zoom,
                      Callback<Done> done) override
    {
        m_client->absoluteMove(profileToken, pan, tilt, zoom, std::move(done));
    }
    void goHome(const QString& profileToken, Callback<Done> done) override
    {
        m_client->goHome(profileToken, std::move(done));
    }
    void getPresets(const QString& profileToken, Callback<QList<Preset>> done) override
    {
        m_client->getPresets(profileToken, std::move(done));
    }
    void gotoPreset(const QString& profileToken, const QString& presetToken, Callback<Done> done) override
    {
        m_client->gotoPreset(profileToken, presetToken, std::move(done));
    }
    void setPreset(const QString& profileToken, const QString& name, const std::optional<QString>& presetToken,
                   Callback<QString> done) override
    {
        m_client->setPreset(profileToken, name, presetToken, std::move(done));
    }

private:
    std::shared_ptr<OnvifClient> m_client;
};

// The process's capability cache. Its answers are dropped once this source is gone.
class StoreCapabilitySource final : public PTZCapabilitySource {
public:
    // Asks the store to ensure the device's record, with m_context as the context, so the answer
    // is dropped once this source is gone.
    void ensure(const CameraDevice& device, Reply done) override
    {
        CapabilityStore::shared().ensure(device, false, &m_context, std::move(done));
    }

    void settledEntry(const QUuid& deviceId, Reply done) override
    {
        CapabilityStore& store = CapabilityStore::shared();
        // When no probe of this device is running, the reply comes from the current store
        // contents. It goes through a zero-delay timer, so done runs on a later event-loop turn
        // and not inside this call.
        if (!store.probing().contains(deviceId)) {
            QTimer::singleShot(0, &m_context, [deviceId, done = std::move(done)] { done(entry(deviceId)); });
            return;
        }
        // The lambda must disconnect itself, but its connection handle only exists after connect
        // returns. The shared pointer lets the lambda capture the handle before it is filled in.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(&store, &CapabilityStore::probingChanged, &m_context,
                                       [deviceId, connection, done = std::move(done)] {
                                           // probingChanged fires for any device, so this keeps
                                           // waiting while this device is still in the probing
                                           // set.
                                           if (CapabilityStore::shared().probing().contains(deviceId))
                                               return;
                                           const Reply reply = done;  // outlives the disconnect
                                           QObject::disconnect(*connection);
                                           reply(entry(deviceId));
                                       });
    }

private:
    // Returns the stored record of the device, or none when the store has no entry for it.
    static std::optional<OnvifCapabilities> entry(const QUuid& deviceId)
    {
        const auto& all = CapabilityStore::shared().capabilities();
        const auto it = all.constFind(deviceId);
        if (it == all.constEnd())
            return std::nullopt;
        return *it;
    }

    QObject m_context;
};

}  // namespace

PTZControllerLinks PTZControllerLinks::live()
{
    return {std::make_shared<StoreCapabilitySource>(), onvifClientFactory()};
}

PTZClientFactory PTZControllerLinks::onvifClientFactory()
{
    return [](const QUrl& serviceURL, const QString& username, const QString& password,
              const OnvifCapabilities& capabilities) -> std::shared_ptr<PTZOperations> {
        return std::make_shared<OnvifPTZOperations>(OnvifClient::create(serviceURL, username, password, capabilities));
    };
}
