/*
 * Implements CameraDevice's conversions and derived values: protocol and identifier texts, the
 * display name, a key over the connection fields, JSON reading and writing, and hashing. A
 * sub-stream address comes from an explicit subStreamURL when one is set. Otherwise it comes from
 * a table of rewrite rules, tried in order against the main RTSP address. fromJson is lenient and
 * fills defaults for fields that are missing or have the wrong type. toJson writes every field
 * except the password.
 */
#include "Core/CameraDevice.h"

#include "Core/TextTrim.h"
#include "Core/ReferenceTime.h"

#include <QHashFunctions>
#include <QRegularExpression>

namespace {

// A pattern that finds the main-stream part of an address, and a function that builds the
// sub-stream text from the matched part.
struct SubStreamRule {
    QRegularExpression pattern;
    QString (*replace)(const QString& matched);
};

QString replaceLastChar(const QString& matched, QChar with)
{
    // Replaces the match's last character, e.g. /Streaming/Channels/101 becomes
    // /Streaming/Channels/102.
    return matched.left(matched.size() - 1) + with;
}

const std::array<SubStreamRule, 6>& subStreamRules()
{
    // Built once, on the first call, and reused; order matters because the first rule that changes
    // the address wins, e.g. ?subtype=0 becomes ?subtype=1 and ch01_0.264 becomes ch01_1.264.
    static const std::array<SubStreamRule, 6> rules{{
        {QRegularExpression(QStringLiteral("/stream1(?![0-9])")), [](const QString&) { return QStringLiteral("/stream2"); }},
        {QRegularExpression(QStringLiteral("/main/av_stream")), [](const QString&) { return QStringLiteral("/sub/av_stream"); }},
        {QRegularExpression(QStringLiteral("/Streaming/Channels/\\d+1(?![0-9])")),
         [](const QString& m) { return replaceLastChar(m, u'2'); }},
        {QRegularExpression(QStringLiteral("ch\\d+_0\\.")),
         [](const QString& m) { return QString(m).replace(QLatin1String("_0."), QLatin1String("_1.")); }},
        {QRegularExpression(QStringLiteral("[?&]subtype=0(?![0-9])")), [](const QString& m) { return replaceLastChar(m, u'1'); }},
        {QRegularExpression(QStringLiteral("/live/ch0(?![0-9])")), [](const QString&) { return QStringLiteral("/live/ch1"); }},
    }};
    return rules;
}

QString stringOr(const QJsonObject& object, const char* key, const QString& fallback = {})
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

bool boolOr(const QJsonObject& object, const char* key, bool fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

}  // namespace

QString CameraDevice::protocolRawValue(ProtocolType type)
{
    // Any type other than Onvif maps to rtsp.
    return type == ProtocolType::Onvif ? QStringLiteral("onvif") : QStringLiteral("rtsp");
}

std::optional<CameraDevice::ProtocolType> CameraDevice::protocolFromRawValue(const QString& raw)
{
    // The match is exact and case-sensitive, so ONVIF, like any other text, gives none.
    if (raw == QLatin1String("onvif"))
        return ProtocolType::Onvif;
    if (raw == QLatin1String("rtsp"))
        return ProtocolType::Rtsp;
    return std::nullopt;
}

QString CameraDevice::identifierText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString CameraDevice::displayName() const
{
    // Falls back to the ONVIF address, then to the RTSP address, which may itself be empty.
    if (!name.isEmpty())
        return name;
    if (!onvifURL.isEmpty())
        return onvifURL;
    return rtspURL;
}

QString CameraDevice::connectionKey() const
{
    // Any change in identity, protocol, addresses or credentials changes the key; name, location
    // and the other descriptive fields do not.
    return QStringList{identifierText(id), protocolRawValue(protocolType), rtspURL,
                       subStreamURL, onvifURL, username, password}
        .join(u'|');
}

QString CameraDevice::streamURL(bool useSubStream) const
{
    if (!useSubStream)
        return rtspURL;
    // An explicit sub-stream address wins after trimming; a value of only spaces or tabs counts as
    // none.
    const QString sub = trimSpacesAndTabs(subStreamURL);
    if (!sub.isEmpty())
        return sub;
    if (auto derived = deriveSubStreamURL(rtspURL))
        return *derived;
    // With nothing derivable, the main address is used, which hasDistinctSubStream then reports as
    // no separate sub-stream.
    return rtspURL;
}

bool CameraDevice::hasDistinctSubStream() const
{
    const QString effective = streamURL(true);
    return !effective.isEmpty() && effective != rtspURL;
}

std::optional<QString> CameraDevice::deriveSubStreamURL(const QString& mainURL)
{
    const QString address = trimSpacesAndTabs(mainURL);
    // A scheme separator is required, so a bare path such as /stream1 derives nothing.
    if (address.isEmpty() || !address.contains(QLatin1String("://")))
        return std::nullopt;
    for (const SubStreamRule& rule : subStreamRules()) {
        const QRegularExpressionMatch match = rule.pattern.match(address);
        if (!match.hasMatch())
            continue;
        QString candidate = address;
        candidate.replace(match.capturedStart(), match.capturedLength(), rule.replace(match.captured()));
        if (candidate != address)
            return candidate;
    }
    return std::nullopt;
}

QJsonObject CameraDevice::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), identifierText(id));
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("protocolType"), protocolRawValue(protocolType));
    object.insert(QStringLiteral("onvifURL"), onvifURL);
    object.insert(QStringLiteral("rtspURL"), rtspURL);
    object.insert(QStringLiteral("subStreamURL"), subStreamURL);
    object.insert(QStringLiteral("username"), username);
    object.insert(QStringLiteral("location"), location);
    object.insert(QStringLiteral("enabled"), enabled);
    object.insert(QStringLiteral("manufacturer"), manufacturer);
    object.insert(QStringLiteral("model"), model);
    object.insert(QStringLiteral("ptzSupported"), ptzSupported);
    object.insert(QStringLiteral("createdAt"), createdAt);
    return object;
}

std::optional<CameraDevice> CameraDevice::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    CameraDevice device;
    // A missing or unparsable id gets a fresh random UUID, so such an entry gets a different id on
    // each load.
    const QUuid id = QUuid::fromString(stringOr(object, "id"));
    device.id = id.isNull() ? QUuid::createUuid() : id;
    device.name = stringOr(object, "name");
    // An unknown or missing protocol name defaults to RTSP.
    device.protocolType = protocolFromRawValue(stringOr(object, "protocolType")).value_or(ProtocolType::Rtsp);
    device.onvifURL = stringOr(object, "onvifURL");
    device.rtspURL = stringOr(object, "rtspURL");
    device.subStreamURL = stringOr(object, "subStreamURL");
    device.username = stringOr(object, "username");
    // The password is read when present, although toJson never writes it.
    device.password = stringOr(object, "password");
    device.location = stringOr(object, "location");
    // enabled defaults to true, and ptzSupported to false, when the field is absent or not a
    // boolean.
    device.enabled = boolOr(object, "enabled", true);
    device.manufacturer = stringOr(object, "manufacturer");
    device.model = stringOr(object, "model");
    device.ptzSupported = boolOr(object, "ptzSupported", false);
    const QJsonValue created = object.value(QStringLiteral("createdAt"));
    // createdAt must be a JSON number; otherwise the current ReferenceTime::now() value is used.
    device.createdAt = created.isDouble() ? created.toDouble() : ReferenceTime::now();
    return device;
}

size_t qHash(const CameraDevice& d, size_t seed)
{
    // Hashes every stored field, including the password and createdAt, with the protocol hashed
    // through its text.
    return qHashMulti(seed, d.id, d.name, CameraDevice::protocolRawValue(d.protocolType), d.onvifURL, d.rtspURL,
                      d.subStreamURL, d.username, d.password, d.location, d.enabled, d.manufacturer, d.model,
                      d.ptzSupported, d.createdAt);
}
