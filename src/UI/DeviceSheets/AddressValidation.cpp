/*
 * Decides whether typed text is a usable camera address. Each check trims spaces and tabs, parses
 * the text strictly as a URL, and then requires a host and one of the allowed schemes. isValid
 * picks the RTSP check or the service check by protocol, and hostOf reads only the host, for
 * duplicate matching.
 */
#include "UI/DeviceSheets/AddressValidation.h"

#include "Core/TextTrim.h"

#include <QRegularExpression>
#include <QUrl>

namespace AddressValidation {

namespace {

bool hasSchemeAndHost(const QString& text, std::initializer_list<QLatin1StringView> schemes)
{
    const QString trimmed = trimSpacesAndTabs(text);
    if (trimmed.isEmpty())
        return false;
    // StrictMode makes malformed text an invalid URL instead of letting QUrl correct it, so such
    // text fails every check.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    for (QLatin1StringView scheme : schemes) {
        if (url.scheme().compare(scheme, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

}  // namespace

bool isRtspAddress(const QString& text)
{
    return hasSchemeAndHost(text, {QLatin1StringView("rtsp")});
}

bool isServiceAddress(const QString& text)
{
    return hasSchemeAndHost(text, {QLatin1StringView("http"), QLatin1StringView("https")});
}

bool isValid(CameraDevice::ProtocolType protocol, const QString& rtspURL, const QString& onvifURL)
{
    return protocol == CameraDevice::ProtocolType::Rtsp ? isRtspAddress(rtspURL) : isServiceAddress(onvifURL);
}

QString hostOf(const QString& address)
{
    // Parsed in QUrl's default tolerant mode, so a host is read even from text the strict checks
    // reject.
    return QUrl(trimSpacesAndTabs(address)).host();
}

}  // namespace AddressValidation
