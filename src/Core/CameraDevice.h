#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

// The record of one camera as the user configured it.
struct CameraDevice {
    enum class ProtocolType { Onvif, Rtsp };
    static constexpr std::array<ProtocolType, 2> kAllProtocolTypes{ProtocolType::Onvif, ProtocolType::Rtsp};
    static QString protocolRawValue(ProtocolType type);                       // "onvif", "rtsp"
    static std::optional<ProtocolType> protocolFromRawValue(const QString& raw);  // exact match only

    QUuid id = QUuid::createUuid();
    QString name;
    ProtocolType protocolType = ProtocolType::Rtsp;
    QString onvifURL;
    QString rtspURL;
    QString subStreamURL;
    QString username;
    QString password;  // in memory only; never written to the device list file
    QString location;
    bool enabled = true;
    QString manufacturer;
    QString model;
    bool ptzSupported = false;
    double createdAt = 0;  // seconds since 2001-01-01 00:00:00 UTC

    friend bool operator==(const CameraDevice&, const CameraDevice&) = default;

    // The identifier's standard text as the device list, the capability cache and the
    // keyring write it: 36 characters, upper case.
    static QString identifierText(const QUuid& id);

    QString displayName() const;
    QString connectionKey() const;
    QString streamURL(bool useSubStream) const;
    bool hasDistinctSubStream() const;
    static std::optional<QString> deriveSubStreamURL(const QString& mainURL);

    // JSON form: every key but "password" is written; reading takes each key on its own
    // and falls back to its default. Only a value that is not an object fails.
    QJsonObject toJson() const;
    static std::optional<CameraDevice> fromJson(const QJsonValue& value);
};

size_t qHash(const CameraDevice& device, size_t seed = 0);
