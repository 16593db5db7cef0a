/*
 * Builds the SOAP body text for each ONVIF operation the client sends and reads typed results out
 * of parsed replies, together with the profile pickers, the preset-slot filter and the fault-text
 * scan. Builders escape every caller string with MiniXML::escapeText and write numbers with four
 * decimals. envelope declares the prefixes the builders use, so each body must go through envelope
 * before it is sent. Readers drop incomplete entries or leave fields empty instead of failing.
 */
#include "Onvif/OnvifClientRequests.h"

#include "Core/TextTrim.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace OnvifRequests {

namespace {

const QString kSchema = QStringLiteral("http://www.onvif.org/ver10/schema");

QString esc(const QString& text)
{
    return MiniXML::escapeText(text);
}

QString number(double value)
{
    return QString::asprintf("%.4f", value);
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Example: profileOnly("GetStatus", "p1") gives
// "<tptz:GetStatus><tptz:ProfileToken>p1</tptz:ProfileToken></tptz:GetStatus>".
QString profileOnly(const char* operation, const QString& profileToken)
{
    const QString name = QLatin1String(operation);
    return QStringLiteral("<tptz:") + name + QStringLiteral("><tptz:ProfileToken>") + esc(profileToken)
        + QStringLiteral("</tptz:ProfileToken></tptz:") + name + u'>';
}

// x and y are inserted as given, so callers pass number() output. Example: vector("Zoom",
// "0.2500", std::nullopt) gives a self-closing Zoom element with x="0.2500" and no y attribute.
QString vector(const char* element, const QString& x, const std::optional<QString>& y)
{
    QString text = QStringLiteral("<tptz:") + QLatin1String(element) + QStringLiteral(" x=\"") + x + u'"';
    if (y)
        text += QStringLiteral(" y=\"") + *y + u'"';
    return text + QStringLiteral(" xmlns=\"") + kSchema + QStringLiteral("\"/>");
}

// Optional sign, then decimal digits only; 0 when that is not an int. Element texts
// arrive trimmed already.
int readDimension(QStringView text)
{
    // Traced results: "+640" gives 640, "-" gives 0, "" gives 0, "12a" gives 0, "-2147483648"
    // gives the int minimum and "2147483648" gives 0.
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        negative = text[at++] == u'-';
    if (at == text.size())
        return 0;
    qint64 value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c - u'0');
        // Accumulation stops once the value passes the int maximum plus one, so a long run of
        // digits cannot overflow qint64. The extra one leaves room for the int minimum when the
        // sign is negative.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return 0;
    }
    value = negative ? -value : value;
    // Rejects a positive value of exactly the int maximum plus one, which the loop let through for
    // the negative case.
    if (value > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(value);
}

// The whole text as a C-locale number; no surrounding white space, finite only.
std::optional<double> readCoordinate(const MiniXML::Element* element, const char* attribute)
{
    // Gives nullopt for a missing element, a missing or empty attribute, or white space at either
    // end.
    if (!element)
        return std::nullopt;
    const auto it = element->attributes.constFind(QLatin1String(attribute));
    if (it == element->attributes.cend() || it->isEmpty() || it->front().isSpace() || it->back().isSpace())
        return std::nullopt;
    QLocale c = QLocale::c();
    // Group separators are rejected, so "1,000" fails instead of reading as a thousand; NaN and
    // infinities are rejected below.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(*it, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isNumeric(char32_t c)
{
    // QChar covers the decimal, letter and other number categories; the CJK numeral
    // ideographs are letters by category but numbers by value.
    static const QString ideographs = QStringLiteral("〇零一二三四五六七八九十百千万萬亿億兆壹贰貳叁參肆伍陆陸柒捌玖拾佰仟廿卅");
    // Code points above 0xFFFF are tested by QChar::isNumber alone, since each listed ideograph is
    // a single UTF-16 unit.
    return QChar::isNumber(c) || (c <= 0xFFFF && ideographs.contains(QChar(char16_t(c))));
}

qint64 area(const Profile& profile)
{
    // Multiplies in 64 bits so that large int dimensions cannot overflow the product.
    return qint64(profile.width) * qint64(profile.height);
}

}  // namespace

QString Profile::resolutionText() const
{
    // A width or height below 1 gives a fixed placeholder label instead of a resolution such as
    // "1920x1080".
    if (width < 1 || height < 1)
        return QStringLiteral("未知分辨率");
    return QString::number(width) + u'x' + QString::number(height);
}

QString envelope(const QString& body)
{
    // The body is inserted unescaped; it must already be well-formed XML built by the functions
    // here.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"\n"
                          "               xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"\n"
                          "               xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\"\n"
                          "               xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\"\n"
                          "               xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\"\n"
                          "               xmlns:tt=\"http://www.onvif.org/ver10/schema\">\n"
                          "  <soap:Body>")
        + body + QStringLiteral("</soap:Body>\n</soap:Envelope>");
}

QString deviceAction(const char* operation)
{
    // Example: deviceAction("GetServices") gives the device WSDL namespace followed by
    // "/GetServices".
    return QStringLiteral("http://www.onvif.org/ver10/device/wsdl/") + QLatin1String(operation);
}

QString mediaAction(const char* operation)
{
    return QStringLiteral("http://www.onvif.org/ver10/media/wsdl/") + QLatin1String(operation);
}

QString ptzAction(const char* operation)
{
    return QStringLiteral("http://www.onvif.org/ver20/ptz/wsdl/") + QLatin1String(operation);
}

QString eventsAction(const char* operation)
{
    return QStringLiteral("http://www.onvif.org/ver10/events/wsdl/") + QLatin1String(operation);
}

QString getServices()
{
    // IncludeCapability is false, so the reply lists services without their capability details.
    return QStringLiteral("<tds:GetServices><tds:IncludeCapability>false</tds:IncludeCapability></tds:GetServices>");
}

QString getDeviceInformation()
{
    return QStringLiteral("<tds:GetDeviceInformation/>");
}

QString getProfiles()
{
    return QStringLiteral("<trt:GetProfiles/>");
}

QString getStreamURI(const QString& profileToken, const QString& transport)
{
    // The stream type is fixed to RTP-Unicast; only the transport protocol and the profile token
    // vary.
    return QStringLiteral("<trt:GetStreamUri>\n  <trt:StreamSetup>\n    <trt:Stream>RTP-Unicast</trt:Stream>\n"
                          "    <trt:Transport><trt:Protocol>")
        + esc(transport)
        + QStringLiteral("</trt:Protocol></trt:Transport>\n  </trt:StreamSetup>\n  <trt:ProfileToken>")
        + esc(profileToken) + QStringLiteral("</trt:ProfileToken>\n</trt:GetStreamUri>");
}

QString getPTZConfigurations()
{
    return QStringLiteral("<tptz:GetConfigurations/>");
}

QString getPTZStatus(const QString& profileToken)
{
    return profileOnly("GetStatus", profileToken);
}

QString continuousMove(const QString& profileToken, double pan, double tilt, double zoom, const QString& timeout)
{
    // The Zoom velocity carries only x; the PanTilt velocity carries both axes.
    return QStringLiteral("<tptz:ContinuousMove>\n  <tptz:ProfileToken>") + esc(profileToken)
        + QStringLiteral("</tptz:ProfileToken>\n  <tptz:Velocity>\n    ") + vector("PanTilt", number(pan), number(tilt))
        + QStringLiteral("\n    ") + vector("Zoom", number(zoom), std::nullopt)
        + QStringLiteral("\n  </tptz:Velocity>\n  <tptz:Timeout>") + esc(timeout)
        + QStringLiteral("</tptz:Timeout>\n</tptz:ContinuousMove>");
}

QString stop(const QString& profileToken, bool panTilt, bool zoom)
{
    // Each flag selects an axis to stop; for example, panTilt true and zoom false stops panning
    // while zooming continues.
    return QStringLiteral("<tptz:Stop>\n  <tptz:ProfileToken>") + esc(profileToken)
        + QStringLiteral("</tptz:ProfileToken>\n  <tptz:PanTilt>") + flag(panTilt)
        + QStringLiteral("</tptz:PanTilt>\n  <tptz:Zoom>") + flag(zoom) + QStringLiteral("</tptz:Zoom>\n</tptz:Stop>");
}

QString absoluteMove(const QString& profileToken, double pan, double tilt, std::optional<double> zoom)
{
    // The indentation inside the body has no effect on the request.
    QString body = QStringLiteral("<tptz:AbsoluteMove>\n  <tptz:ProfileToken>") + esc(profileToken)
        + QStringLiteral("</tptz:ProfileToken>\n  <tptz:Position>\n  ") + vector("PanTilt", number(pan), number(tilt));
    if (zoom)
        body += QStringLiteral("\n  ") + vector("Zoom", number(*zoom), std::nullopt);
    return body + QStringLiteral("\n</tptz:Position>\n</tptz:AbsoluteMove>");
}

QString gotoHomePosition(const QString& profileToken)
{
    return profileOnly("GotoHomePosition", profileToken);
}

QString getPresets(const QString& profileToken)
{
    return profileOnly("GetPresets", profileToken);
}

QString gotoPreset(const QString& profileToken, const QString& presetToken)
{
    return QStringLiteral("<tptz:GotoPreset>\n  <tptz:ProfileToken>") + esc(profileToken)
        + QStringLiteral("</tptz:ProfileToken>\n  <tptz:PresetToken>") + esc(presetToken)
        + QStringLiteral("</tptz:PresetToken>\n</tptz:GotoPreset>");
}

QString setPreset(const QString& profileToken, const QString& name, const std::optional<QString>& presetToken)
{
    QString body = QStringLiteral("<tptz:SetPreset><tptz:ProfileToken>") + esc(profileToken)
        + QStringLiteral("</tptz:ProfileToken><tptz:PresetName>") + esc(name) + QStringLiteral("</tptz:PresetName>");
    if (presetToken)
        body += QStringLiteral("<tptz:PresetToken>") + esc(*presetToken) + QStringLiteral("</tptz:PresetToken>");
    return body + QStringLiteral("</tptz:SetPreset>");
}

QString getEventProperties()
{
    return QStringLiteral("<tev:GetEventProperties/>");
}

QList<OnvifCapabilities::Service> readServices(const MiniXML::Element& root)
{
    QList<OnvifCapabilities::Service> services;
    // Entries without an XAddr are dropped. The version is "Major.Minor" when Minor is non-empty:
    // Major 2 and Minor 60 give "2.60". With Major missing and Minor "5" it becomes ".5".
    for (const MiniXML::Element* service : MiniXML::all(root, QStringLiteral("Service"))) {
        OnvifCapabilities::Service entry;
        entry.namespaceURI = MiniXML::firstText(*service, QStringLiteral("Namespace"));
        entry.xaddr = MiniXML::firstText(*service, QStringLiteral("XAddr"));
        if (const MiniXML::Element* version = MiniXML::first(*service, QStringLiteral("Version"))) {
            entry.version = MiniXML::firstText(*version, QStringLiteral("Major"));
            const QString minor = MiniXML::firstText(*version, QStringLiteral("Minor"));
            if (!minor.isEmpty())
                entry.version += u'.' + minor;
        }
        if (!entry.xaddr.isEmpty())
            services.append(entry);
    }
    return services;
}

// Each text cut to a record's length: they are shown and may become the device's record.
QMap<QString, QString> readDeviceInformation(const MiniXML::Element& root)
{
    QMap<QString, QString> info;
    // Only these five keys are read, and absent elements are not inserted, so the map can be
    // empty.
    for (const char* key : {"Manufacturer", "Model", "FirmwareVersion", "SerialNumber", "HardwareId"}) {
        if (const MiniXML::Element* found = MiniXML::first(root, QLatin1String(key)))
            info.insert(QLatin1String(key), capRecordText(found->text));
    }
    return info;
}

QList<Profile> readProfiles(const MiniXML::Element& root)
{
    QList<Profile> profiles;
    for (const MiniXML::Element* element : MiniXML::all(root, QStringLiteral("Profiles"))) {
        Profile profile;
        // The token comes from the Profiles element's own attribute, or else from the token
        // attribute of a nested element named token. Profiles still without a token are skipped.
        const auto own = element->attributes.constFind(QStringLiteral("token"));
        if (own != element->attributes.cend()) {
            profile.token = *own;
        } else if (const MiniXML::Element* nested = MiniXML::first(*element, QStringLiteral("token"))) {
            profile.token = nested->attributes.value(QStringLiteral("token"));
        }
        if (profile.token.isEmpty())
            continue;
        profile.name = MiniXML::firstText(*element, QStringLiteral("Name"));
        // A profile with no Name is labelled with its token.
        if (profile.name.isEmpty())
            profile.name = profile.token;
        // A missing or unparseable dimension becomes 0, which resolutionText and both pickers
        // treat as unknown.
        profile.width = readDimension(MiniXML::firstText(*element, QStringLiteral("Width")));
        profile.height = readDimension(MiniXML::firstText(*element, QStringLiteral("Height")));
        profiles.append(profile);
    }
    return profiles;
}

StreamURI readStreamURI(const MiniXML::Element& root)
{
    const MiniXML::Element* media = MiniXML::first(root, QStringLiteral("MediaUri"));
    // With no MediaUri element the result is a default StreamURI.
    if (!media)
        return {};
    return StreamURI{MiniXML::firstText(*media, QStringLiteral("Uri")),
                     MiniXML::firstText(*media, QStringLiteral("Timeout"))};
}

QStringList readPTZConfigurationTokens(const MiniXML::Element& root)
{
    QStringList tokens;
    for (const MiniXML::Element* element : MiniXML::all(root, QStringLiteral("PTZConfiguration"))) {
        // A PTZConfiguration without a token attribute is skipped.
        const auto token = element->attributes.constFind(QStringLiteral("token"));
        if (token != element->attributes.cend())
            tokens.append(*token);
    }
    return tokens;
}

PTZStatus readPTZStatus(const MiniXML::Element& root)
{
    const MiniXML::Element* panTilt = MiniXML::first(root, QStringLiteral("PanTilt"));
    const MiniXML::Element* zoom = MiniXML::first(root, QStringLiteral("Zoom"));
    // Each coordinate is read on its own: a missing PanTilt gives nullopt pan and tilt, while zoom
    // can still be read.
    return PTZStatus{readCoordinate(panTilt, "x"), readCoordinate(panTilt, "y"), readCoordinate(zoom, "x")};
}

QList<Preset> readPresets(const MiniXML::Element& root)
{
    QList<Preset> presets;
    for (const MiniXML::Element* element : MiniXML::all(root, QStringLiteral("Preset"))) {
        const auto token = element->attributes.constFind(QStringLiteral("token"));
        if (token == element->attributes.cend())
            continue;
        // The name is trimmed before the auto-slot test and is stored trimmed.
        const QString name = MiniXML::firstText(*element, QStringLiteral("Name")).trimmed();
        if (!isAutoPresetSlot(*token, name))
            presets.append(Preset{*token, name});
    }
    return presets;
}

QString readPresetToken(const MiniXML::Element& root)
{
    return MiniXML::firstText(root, QStringLiteral("PresetToken"));
}

bool isAutoPresetSlot(const QString& token, const QString& name)
{
    // An empty name, or a name equal to the token, counts as an automatic slot.
    if (name.isEmpty() || name == token)
        return true;
    const QString lower = name.toLower();
    // The first matching prefix decides, so "preset_" must come before "preset". Otherwise
    // "preset_5" would leave "_5" and fail. Examples: "Preset_12" is automatic, "PresetA" leaves
    // "a" and is not, and "preset_" alone leaves nothing and is not.
    for (const char* prefix : {"preset_", "preset", "ptz_", "slot_"}) {
        if (!lower.startsWith(QLatin1String(prefix)))
            continue;
        // Splits into code points so that a surrogate pair is tested as one character.
        const QList<uint> rest = QStringView(lower).mid(qsizetype(strlen(prefix))).toUcs4();
        return !rest.isEmpty() && std::all_of(rest.begin(), rest.end(), [](uint c) { return isNumeric(c); });
    }
    return false;
}

std::optional<QString> faultReason(QStringView text)
{
    // With no "Fault" anywhere in the text (case-sensitive), the reply is not a fault. Otherwise
    // the result is the first usable Text element's content, trimmed, or a fixed fallback message
    // when there is none or the content is empty. Example: a soap:Text element with an xml:lang
    // attribute and content "Not authorized" gives "Not authorized".
    if (text.isEmpty() || !text.contains(QLatin1String("Fault")))
        return std::nullopt;
    const QString fallback = QStringLiteral("设备拒绝了该操作（响应中未给出 Reason）");
    // First "<…Text…>content</…Text>" with no angle brackets inside each part.
    auto nextBracket = [&](qsizetype from) {
        while (from < text.size() && text[from] != u'<' && text[from] != u'>')
            ++from;
        return from;
    };
    const QLatin1String word("Text");
    // Each '<' is tried as the start of an opening tag until one forms a complete Text element.
    for (qsizetype open = text.indexOf(u'<'); open >= 0; open = text.indexOf(u'<', open + 1)) {
        const qsizetype openEnd = nextBracket(open + 1);
        if (openEnd >= text.size() || text[openEnd] != u'>')
            continue;
        if (!text.mid(open + 1, openEnd - open - 1).contains(word))
            continue;
        const qsizetype contentEnd = nextBracket(openEnd + 1);
        // Rejects empty content, and content not followed directly by "</".
        if (contentEnd == openEnd + 1 || contentEnd + 1 >= text.size() || text[contentEnd] != u'<'
            || text[contentEnd + 1] != u'/')
            continue;
        const qsizetype closeEnd = nextBracket(contentEnd + 2);
        // The closing tag's last four characters must be exactly "Text", so "</soap:Text>" matches
        // and "</Textual>" does not.
        if (closeEnd >= text.size() || text[closeEnd] != u'>' || closeEnd - (contentEnd + 2) < word.size()
            || !text.mid(closeEnd - word.size(), word.size()).startsWith(word))
            continue;
        const QString reason = text.mid(openEnd + 1, contentEnd - openEnd - 1).trimmed().toString();
        return reason.isEmpty() ? fallback : reason;
    }
    return fallback;
}

// Picks the profile with the smallest positive area, keeping the earliest on ties: 1920x1080 and
// 640x360 give 640x360. When no profile has a known size, it picks the last one only if there are
// at least two, so a lone unknown profile gives nullopt.
std::optional<Profile> pickSubStreamProfile(const QList<Profile>& profiles)
{
    if (profiles.isEmpty())
        return std::nullopt;
    const Profile* best = nullptr;
    for (const Profile& profile : profiles) {
        if (area(profile) > 0 && (!best || area(profile) < area(*best)))
            best = &profile;
    }
    if (best)
        return *best;
    if (profiles.size() >= 2)
        return profiles.last();
    return std::nullopt;
}

// Picks the profile with the largest positive area, keeping the earliest on ties. When no profile
// has a known size, the first profile is returned, so any non-empty list gives a result.
std::optional<Profile> pickMainStreamProfile(const QList<Profile>& profiles)
{
    if (profiles.isEmpty())
        return std::nullopt;
    const Profile* best = nullptr;
    for (const Profile& profile : profiles) {
        if (area(profile) > 0 && (!best || area(profile) > area(*best)))
            best = &profile;
    }
    return best ? *best : profiles.first();
}

}  // namespace OnvifRequests
