#pragma once

#include "Onvif/OnvifCapabilities.h"
#include "Onvif/OnvifClientRequests.h"
#include "Onvif/SOAPClient.h"

#include <QUrl>

#include <chrono>
#include <memory>

// The ONVIF client of one camera: wraps each operation in a SOAP 1.2 envelope with a
// fresh WS-Security token per request, made with the camera's time (SignedRequest), and
// reads the answer. Operations run on the calling thread's event loop and call back there
// exactly once; the client keeps itself alive until then. No operation retries or logs.
class OnvifClient : public std::enable_shared_from_this<OnvifClient> {
public:
    using Profile = OnvifRequests::Profile;
    using StreamURI = OnvifRequests::StreamURI;
    using PTZStatus = OnvifRequests::PTZStatus;
    using Preset = OnvifRequests::Preset;
    using Done = SOAPClient::Done;
    template <typename T>
    using Callback = SOAPClient::Callback<T>;
    struct RawAnswer {
        int status = 0;
        QString text;  // empty when the body is not UTF-8
    };

    static constexpr std::chrono::milliseconds kRequestTimeout{8000};

    static std::shared_ptr<OnvifClient> create(const QUrl& serviceURL, const QString& username,
                                               const QString& password, const OnvifCapabilities& capabilities);

    const QUrl& serviceURL() const { return m_serviceURL; }
    const QString& username() const { return m_username; }
    const OnvifCapabilities& capabilities() const { return m_capabilities; }

    // Tests shorten the time-out; devices always get kRequestTimeout.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Device service.
    void getDeviceInformation(Callback<QMap<QString, QString>> done);

    // Media service.
    void getProfiles(const QUrl& address, Callback<QList<Profile>> done);
    void getProfiles(Callback<QList<Profile>> done);
    void getStreamURI(const QString& profileToken, const QString& transport, Callback<StreamURI> done);
    static std::optional<Profile> pickSubStreamProfile(const QList<Profile>& profiles);
    static std::optional<Profile> pickMainStreamProfile(const QList<Profile>& profiles);

    // PTZ service (every operation but getPTZConfigurationTokens goes to ptzURL()).
    void getPTZConfigurationTokens(const QUrl& address, Callback<QStringList> done);
    void getPTZStatus(const QString& profileToken, Callback<PTZStatus> done);
    void continuousMove(const QString& profileToken, double pan, double tilt, double zoom, const QString& timeout,
                        Callback<Done> done);
    void stop(const QString& profileToken, bool panTilt, bool zoom, Callback<Done> done);
    void absoluteMove(const QString& profileToken, double pan, double tilt, std::optional<double> zoom,
                      Callback<Done> done);
    void goHome(const QString& profileToken, Callback<Done> done);
    void getPresets(const QString& profileToken, Callback<QList<Preset>> done);
    void gotoPreset(const QString& profileToken, const QString& presetToken, Callback<Done> done);
    void setPreset(const QString& profileToken, const QString& name, const std::optional<QString>& presetToken,
                   Callback<QString> done);
    static bool isAutoPresetSlot(const QString& token, const QString& name);

    // Capability probe: never fails; the record is also kept in capabilities().
    void probeCapabilities(bool includeEventTopics, std::function<void(OnvifCapabilities)> done);
    static QStringList extractTopicPaths(QStringView text);

    static std::optional<QString> faultReason(QStringView text);

    QUrl mediaURL() const;
    QUrl ptzURL() const;

private:
    OnvifClient(const QUrl& serviceURL, const QString& username, const QString& password,
                const OnvifCapabilities& capabilities);

    // The record's address when it is a usable http(s) address, else the device service.
    QUrl routeOr(const std::optional<QString>& address) const;

    void send(const QString& body, const QUrl& to, const QString& action, Callback<MiniXML::Element> done);
    void sendRaw(const QString& body, const QUrl& to, const QString& action, std::chrono::milliseconds timeout,
                 Callback<RawAnswer> done);
    void sendAction(const QString& body, const QUrl& to, const QString& action, Callback<Done> done);

    // Runs send and hands the tree to a reader.
    template <typename T, typename Reader>
    void query(const QString& body, const QUrl& to, const QString& action, Reader read, Callback<T> done)
    {
        send(body, to, action, [read, done = std::move(done)](SOAPClient::Result<MiniXML::Element> answer) {
            if (!answer.ok())
                done(answer.error());
            else
                done(T(read(answer.value())));
        });
    }

    friend struct OnvifProbeRun;

    const QUrl m_serviceURL;
    const QString m_username;
    const QString m_password;
    OnvifCapabilities m_capabilities;
    std::chrono::milliseconds m_timeout = kRequestTimeout;
};
