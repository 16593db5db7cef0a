#pragma once

#include "Core/CameraDevice.h"
#include "Onvif/OnvifCapabilities.h"
#include "Onvif/OnvifClientRequests.h"
#include "Onvif/SOAPClient.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class OnvifClient;

// The PTZ requests of one camera as the controller sends them. Every callback runs later
// on the calling thread, exactly once, whether or not the caller still exists.
class PTZOperations {
public:
    using PTZStatus = OnvifRequests::PTZStatus;
    using Preset = OnvifRequests::Preset;
    using Done = SOAPClient::Done;
    template <typename T>
    using Callback = SOAPClient::Callback<T>;

    virtual ~PTZOperations() = default;

    virtual void getPTZStatus(const QString& profileToken, Callback<PTZStatus> done) = 0;
    virtual void continuousMove(const QString& profileToken, double pan, double tilt, double zoom,
                                const QString& timeout, Callback<Done> done) = 0;
    virtual void stop(const QString& profileToken, bool panTilt, bool zoom, Callback<Done> done) = 0;
    virtual void absoluteMove(const QString& profileToken, double pan, double tilt, std::optional<double> zoom,
                              Callback<Done> done) = 0;
    virtual void goHome(const QString& profileToken, Callback<Done> done) = 0;
    virtual void getPresets(const QString& profileToken, Callback<QList<Preset>> done) = 0;
    virtual void gotoPreset(const QString& profileToken, const QString& presetToken, Callback<Done> done) = 0;
    virtual void setPreset(const QString& profileToken, const QString& name, const std::optional<QString>& presetToken,
                           Callback<QString> done) = 0;
};

// Where the controller gets a device's capability record.
class PTZCapabilitySource {
public:
    using Reply = std::function<void(std::optional<OnvifCapabilities>)>;

    virtual ~PTZCapabilitySource() = default;

    // The cached record when fresh, else a new probe's; none for a device without an ONVIF
    // address, and none while another caller's first probe of the device is still running.
    virtual void ensure(const CameraDevice& device, Reply done) = 0;

    // The stored record once no probe of the device runs any more (at once when none runs).
    virtual void settledEntry(const QUuid& deviceId, Reply done) = 0;
};

using PTZClientFactory = std::function<std::shared_ptr<PTZOperations>(
    const QUrl& serviceURL, const QString& username, const QString& password, const OnvifCapabilities& capabilities)>;

// The controller's ties to the outside; tests replace them with fakes.
struct PTZControllerLinks {
    std::shared_ptr<PTZCapabilitySource> capabilities;
    PTZClientFactory makeClient;

    // The capability cache of the process and OnvifClient.
    static PTZControllerLinks live();
    // OnvifClient for the device; the capability source stays as given.
    static PTZClientFactory onvifClientFactory();
};
