/*
 * PTZ operations of the client. Calls that read something go through query with an OnvifRequests
 * reader; commands go through sendAction and report only success or a SOAP error. Every call
 * except getPTZConfigurationTokens is sent to ptzURL(), which falls back to the device service
 * when the capability record has no usable PTZ address.
 */
#include "Onvif/OnvifClient.h"

// The caller supplies the address so the probe can route this call from the record it is building,
// before capabilities() holds that record.
void OnvifClient::getPTZConfigurationTokens(const QUrl& address, Callback<QStringList> done)
{
    query<QStringList>(OnvifRequests::getPTZConfigurations(), address, OnvifRequests::ptzAction("GetConfigurations"),
                       OnvifRequests::readPTZConfigurationTokens, std::move(done));
}

void OnvifClient::getPTZStatus(const QString& profileToken, Callback<PTZStatus> done)
{
    query<PTZStatus>(OnvifRequests::getPTZStatus(profileToken), ptzURL(), OnvifRequests::ptzAction("GetStatus"),
                     OnvifRequests::readPTZStatus, std::move(done));
}

// The timeout text goes into the Timeout element escaped but otherwise unchanged. The velocities
// are written with four decimals, so 0.5 becomes "0.5000".
void OnvifClient::continuousMove(const QString& profileToken, double pan, double tilt, double zoom,
                                 const QString& timeout, Callback<Done> done)
{
    sendAction(OnvifRequests::continuousMove(profileToken, pan, tilt, zoom, timeout), ptzURL(),
               OnvifRequests::ptzAction("ContinuousMove"), std::move(done));
}

void OnvifClient::stop(const QString& profileToken, bool panTilt, bool zoom, Callback<Done> done)
{
    sendAction(OnvifRequests::stop(profileToken, panTilt, zoom), ptzURL(), OnvifRequests::ptzAction("Stop"),
               std::move(done));
}

// With zoom as nullopt, the Position holds only the PanTilt vector.
void OnvifClient::absoluteMove(const QString& profileToken, double pan, double tilt, std::optional<double> zoom,
                               Callback<Done> done)
{
    sendAction(OnvifRequests::absoluteMove(profileToken, pan, tilt, zoom), ptzURL(),
               OnvifRequests::ptzAction("AbsoluteMove"), std::move(done));
}

void OnvifClient::goHome(const QString& profileToken, Callback<Done> done)
{
    sendAction(OnvifRequests::gotoHomePosition(profileToken), ptzURL(), OnvifRequests::ptzAction("GotoHomePosition"),
               std::move(done));
}

void OnvifClient::getPresets(const QString& profileToken, Callback<QList<Preset>> done)
{
    query<QList<Preset>>(OnvifRequests::getPresets(profileToken), ptzURL(), OnvifRequests::ptzAction("GetPresets"),
                         OnvifRequests::readPresets, std::move(done));
}

void OnvifClient::gotoPreset(const QString& profileToken, const QString& presetToken, Callback<Done> done)
{
    sendAction(OnvifRequests::gotoPreset(profileToken, presetToken), ptzURL(), OnvifRequests::ptzAction("GotoPreset"),
               std::move(done));
}

// With no presetToken the token element is left out of the request. The callback receives whatever
// PresetToken text readPresetToken finds in the reply.
void OnvifClient::setPreset(const QString& profileToken, const QString& name, const std::optional<QString>& presetToken,
                            Callback<QString> done)
{
    query<QString>(OnvifRequests::setPreset(profileToken, name, presetToken), ptzURL(),
                   OnvifRequests::ptzAction("SetPreset"), OnvifRequests::readPresetToken, std::move(done));
}

bool OnvifClient::isAutoPresetSlot(const QString& token, const QString& name)
{
    return OnvifRequests::isAutoPresetSlot(token, name);
}
