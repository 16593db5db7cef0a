/*
 * Implements the capability record. Service maps a service namespace to a display name and
 * converts to and from JSON. The record finds service addresses by namespace fragment, builds a
 * one-line status summary and converts itself to and from JSON. fromJson is all-or-nothing: a
 * missing key or a wrong type anywhere, even inside one service or one deviceInfo value, gives
 * nullopt rather than a partial record. The media, PTZ and events lookups all go through
 * firstServiceURL, which returns the first matching service in list order.
 */
#include "Onvif/OnvifCapabilities.h"

#include "Core/ReferenceTime.h"

#include <QHashFunctions>
#include <QJsonArray>

namespace {

// Accepts only an array in which every element is a string. One non-string element rejects the
// whole list, while an empty array gives an empty list rather than nullopt.
std::optional<QStringList> stringList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        out.append(item.toString());
    }
    return out;
}

// A missing key and a non-string value both give nullopt; an empty string is accepted.
std::optional<QString> requiredString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

}  // namespace

// Maps a namespace to a label by substring match against the table, falling back to the last
// non-empty path segment of the URI.
QString OnvifCapabilities::Service::shortName() const
{
    static const struct {
        const char* fragment;
        const char* name;
    } names[] = {
        {"ver10/device/wsdl", "Device"},       {"ver10/media/wsdl", "Media"},
        {"ver20/media/wsdl", "Media2"},        {"ver20/ptz/wsdl", "PTZ"},
        {"ver20/imaging/wsdl", "Imaging"},     {"events/wsdl", "Events"},
        {"ver10/analytics/wsdl", "Analytics"}, {"ver20/analytics/wsdl", "Analytics2"},
        {"ver10/recording/wsdl", "Recording"}, {"ver10/replay/wsdl", "Replay"},
        {"ver10/search/wsdl", "Search"},
    };
    // The first matching row wins, so row order decides when one namespace contains two fragments.
    // "events/wsdl" has no version part and so matches events namespaces of any version.
    for (const auto& row : names) {
        if (namespaceURI.contains(QLatin1String(row.fragment)))
            return QLatin1String(row.name);
    }
    // Example: "urn:a/b/c/" splits into "urn:a", "b", "c" and gives "c". The whole URI comes back
    // only when it is empty or made of slashes alone.
    const QStringList pieces = namespaceURI.split(u'/', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? namespaceURI : pieces.last();
}

QJsonObject OnvifCapabilities::Service::toJson() const
{
    return QJsonObject{{QStringLiteral("namespace"), namespaceURI},
                       {QStringLiteral("xaddr"), xaddr},
                       {QStringLiteral("version"), version}};
}

// All three keys must be strings. An empty version is accepted, matching readServices, which
// leaves version empty when there is no Version element.
std::optional<OnvifCapabilities::Service> OnvifCapabilities::Service::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    auto ns = requiredString(object, "namespace");
    auto xaddr = requiredString(object, "xaddr");
    auto version = requiredString(object, "version");
    if (!ns || !xaddr || !version)
        return std::nullopt;
    return Service{*ns, *xaddr, *version};
}

// Combines exactly the three fields that the defaulted operator== compares, so equal services hash
// equally.
size_t qHash(const OnvifCapabilities::Service& service, size_t seed)
{
    return qHashMulti(seed, service.namespaceURI, service.xaddr, service.version);
}

// Only probedAt is set; every list and map is empty and error is empty.
OnvifCapabilities OnvifCapabilities::fresh()
{
    OnvifCapabilities record;
    record.probedAt = ReferenceTime::now();
    return record;
}

// Uses a plain substring test and returns the address as stored, without checking it.
// OnvifClient::routeOr validates it before use.
std::optional<QString> OnvifCapabilities::firstServiceURL(QLatin1String fragment) const
{
    for (const Service& service : services) {
        if (service.namespaceURI.contains(fragment))
            return service.xaddr;
    }
    return std::nullopt;
}

// "ver10/media" does not match a "ver20/media" namespace, so a device that lists only Media2 gives
// nullopt here.
std::optional<QString> OnvifCapabilities::mediaServiceURL() const
{
    return firstServiceURL(QLatin1String("ver10/media"));
}

std::optional<QString> OnvifCapabilities::ptzServiceURL() const
{
    return firstServiceURL(QLatin1String("ver20/ptz"));
}

std::optional<QString> OnvifCapabilities::eventsServiceURL() const
{
    return firstServiceURL(QLatin1String("events/wsdl"));
}

// PTZ shows as available only with both a PTZ address and at least one configuration token. Events
// have three states: no address, an address with no topics, or a topic count. The profile part
// appears only when there are profiles. Example: a PTZ address with no configurations still gives
// the PTZ cross. The parts are joined by two spaces.
QString OnvifCapabilities::summary() const
{
    QStringList parts;
    parts.append(ptzServiceURL() && !ptzConfigurations.isEmpty() ? QStringLiteral("PTZ=✅") : QStringLiteral("PTZ=❌"));
    if (!eventsServiceURL())
        parts.append(QStringLiteral("事件=❌"));
    else if (eventTopics.isEmpty())
        parts.append(QStringLiteral("事件=✅(主题未枚举)"));
    else
        parts.append(QStringLiteral("事件=✅") + QString::number(eventTopics.size()) + QStringLiteral("主题"));
    if (!profiles.isEmpty())
        parts.append(QStringLiteral("Profile=") + QString::number(profiles.size()));
    return parts.join(QStringLiteral("  "));
}

// Writes every key even when its value is empty, so any record written here meets fromJson's rule
// that each key be present with its JSON type.
QJsonObject OnvifCapabilities::toJson() const
{
    QJsonArray serviceArray;
    for (const Service& service : services)
        serviceArray.append(service.toJson());
    QJsonObject info;
    for (auto it = deviceInfo.cbegin(); it != deviceInfo.cend(); ++it)
        info.insert(it.key(), it.value());
    return QJsonObject{
        {QStringLiteral("services"), serviceArray},
        {QStringLiteral("profiles"), QJsonArray::fromStringList(profiles)},
        {QStringLiteral("ptzConfigurations"), QJsonArray::fromStringList(ptzConfigurations)},
        {QStringLiteral("eventTopics"), QJsonArray::fromStringList(eventTopics)},
        {QStringLiteral("deviceInfo"), info},
        {QStringLiteral("probedAt"), probedAt},
        {QStringLiteral("error"), error},
    };
}

// Services are read first, and one bad entry rejects the record. Every other field is checked
// before any is assigned. The record is local and returned only on success, so no partial record
// escapes.
std::optional<OnvifCapabilities> OnvifCapabilities::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    OnvifCapabilities record;

    const QJsonValue serviceArray = object.value(QLatin1String("services"));
    if (!serviceArray.isArray())
        return std::nullopt;
    for (const QJsonValue& item : serviceArray.toArray()) {
        std::optional<Service> service = Service::fromJson(item);
        if (!service)
            return std::nullopt;
        record.services.append(*service);
    }

    auto profiles = stringList(object.value(QLatin1String("profiles")));
    auto ptz = stringList(object.value(QLatin1String("ptzConfigurations")));
    auto topics = stringList(object.value(QLatin1String("eventTopics")));
    const QJsonValue info = object.value(QLatin1String("deviceInfo"));
    const QJsonValue probedAt = object.value(QLatin1String("probedAt"));
    auto error = requiredString(object, "error");
    // probedAt must be a JSON number; a numeric string fails isDouble and rejects the record.
    if (!profiles || !ptz || !topics || !info.isObject() || !probedAt.isDouble() || !error)
        return std::nullopt;
    const QJsonObject infoObject = info.toObject();
    // Every deviceInfo value must be a string; a single number or null among them rejects the
    // whole record.
    for (auto it = infoObject.begin(); it != infoObject.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        record.deviceInfo.insert(it.key(), it.value().toString());
    }
    record.profiles = *profiles;
    record.ptzConfigurations = *ptz;
    record.eventTopics = *topics;
    record.probedAt = probedAt.toDouble();
    record.error = *error;
    return record;
}
