#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// What one ONVIF camera offers, as found by the last capability probe.
struct OnvifCapabilities {
    struct Service {
        QString namespaceURI;  // JSON key "namespace"
        QString xaddr;
        QString version;       // "major", "major.minor", or empty

        friend bool operator==(const Service&, const Service&) = default;

        QString shortName() const;
        QJsonObject toJson() const;
        static std::optional<Service> fromJson(const QJsonValue& value);
    };

    QList<Service> services;
    QStringList profiles;
    QStringList ptzConfigurations;
    QStringList eventTopics;
    QMap<QString, QString> deviceInfo;
    double probedAt = 0;  // seconds since 2001-01-01 00:00:00 UTC
    QString error;        // empty when the service listing succeeded

    // An empty record stamped with the current time.
    static OnvifCapabilities fresh();

    friend bool operator==(const OnvifCapabilities&, const OnvifCapabilities&) = default;

    std::optional<QString> mediaServiceURL() const;
    std::optional<QString> ptzServiceURL() const;
    std::optional<QString> eventsServiceURL() const;
    QString summary() const;

    // Every key is written; reading requires every key with its JSON type.
    QJsonObject toJson() const;
    static std::optional<OnvifCapabilities> fromJson(const QJsonValue& value);

private:
    std::optional<QString> firstServiceURL(QLatin1String fragment) const;
};

size_t qHash(const OnvifCapabilities::Service& service, size_t seed = 0);
