#pragma once

#include "Onvif/MiniXML.h"
#include "Onvif/OnvifCapabilities.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The ONVIF request bodies and answer readers, free of any network: the client wraps
// these bodies in its envelope and hands the answers' trees to these readers.
// Tokens and names from the camera or the user are XML-escaped in every body.
namespace OnvifRequests {

struct Profile {
    QString token;
    QString name;  // the token when the device gave no name
    int width = 0;
    int height = 0;

    friend bool operator==(const Profile&, const Profile&) = default;
    QString resolutionText() const;  // "1920x1080", or "未知分辨率"
};

struct StreamURI {
    QString uri;
    QString timeout;
    friend bool operator==(const StreamURI&, const StreamURI&) = default;
};

struct PTZStatus {
    std::optional<double> pan;
    std::optional<double> tilt;
    std::optional<double> zoom;
    friend bool operator==(const PTZStatus&, const PTZStatus&) = default;
};

struct Preset {
    QString token;
    QString name;
    friend bool operator==(const Preset&, const Preset&) = default;
};

// Envelope around a body, with the soap, tds, trt, tptz, tev and tt prefixes bound.
QString envelope(const QString& body);

// Actions: the service's WSDL namespace, "/", the operation.
QString deviceAction(const char* operation);
QString mediaAction(const char* operation);
QString ptzAction(const char* operation);
QString eventsAction(const char* operation);

QString getServices();
QString getDeviceInformation();
QString getProfiles();
QString getStreamURI(const QString& profileToken, const QString& transport);
QString getPTZConfigurations();
QString getPTZStatus(const QString& profileToken);
QString continuousMove(const QString& profileToken, double pan, double tilt, double zoom, const QString& timeout);
QString stop(const QString& profileToken, bool panTilt, bool zoom);
QString absoluteMove(const QString& profileToken, double pan, double tilt, std::optional<double> zoom);
QString gotoHomePosition(const QString& profileToken);
QString getPresets(const QString& profileToken);
QString gotoPreset(const QString& profileToken, const QString& presetToken);
QString setPreset(const QString& profileToken, const QString& name, const std::optional<QString>& presetToken);
QString getEventProperties();

QList<OnvifCapabilities::Service> readServices(const MiniXML::Element& root);
QMap<QString, QString> readDeviceInformation(const MiniXML::Element& root);
QList<Profile> readProfiles(const MiniXML::Element& root);
StreamURI readStreamURI(const MiniXML::Element& root);
QStringList readPTZConfigurationTokens(const MiniXML::Element& root);
PTZStatus readPTZStatus(const MiniXML::Element& root);
QList<Preset> readPresets(const MiniXML::Element& root);
QString readPresetToken(const MiniXML::Element& root);

// Presets the device numbered itself (unnamed, or named after their slot) are hidden.
bool isAutoPresetSlot(const QString& token, const QString& name);

// The reason of a fault in an answer's text; none when the text holds no "Fault".
std::optional<QString> faultReason(QStringView text);

std::optional<Profile> pickSubStreamProfile(const QList<Profile>& profiles);
std::optional<Profile> pickMainStreamProfile(const QList<Profile>& profiles);

}  // namespace OnvifRequests
