/*
 * Holds the sheet's maker stream-path presets and splices a chosen path onto whichever address is
 * at hand. It uses the typed RTSP address first, then the ONVIF host on port 554, and otherwise a
 * fixed LAN default.
 */
#include "UI/DeviceSheets/PathPresets.h"
#include "Core/TextTrim.h"

#include "UI/DeviceSheets/AddressValidation.h"

#include <QUrl>

namespace PathPresets {

const QList<PathPreset>& all()
{
    // A function-local static is built on the first call, so the returned reference stays valid
    // for the whole run.
    static const QList<PathPreset> presets{
        {QStringLiteral("TP-Link 主码流"), QStringLiteral("/stream1")},
        {QStringLiteral("TP-Link 子码流"), QStringLiteral("/stream2")},
        {QStringLiteral("萤石"), QStringLiteral("/H.264")},
        {QStringLiteral("海康"), QStringLiteral("/Streaming/Channels/101")},
        {QStringLiteral("大华"), QStringLiteral("/cam/realmonitor?channel=1&subtype=0")},
    };
    return presets;
}

QString apply(const QString& rtspURL, const QString& onvifURL, const QString& path)
{
    const QString current = trimSpacesAndTabs(rtspURL);
    if (!current.isEmpty()) {
        const qsizetype schemeEnd = current.indexOf(QStringLiteral("://"));
        if (schemeEnd < 0)
            return QStringLiteral("rtsp://") + current + path;
        qsizetype cut = current.size();
        for (QChar stop : {QChar(u'/'), QChar(u'?')}) {
            const qsizetype at = current.indexOf(stop, schemeEnd + 3);
            if (at >= 0)
                cut = std::min(cut, at);
        }
        return current.left(cut) + path;
    }
    const QString host = QUrl(onvifURL).host();
    if (!host.isEmpty()) {
        // QUrl::host() returns an IPv6 literal without brackets, so they are added back before the
        // port is appended.
        const QString authority = host.contains(u':') ? u'[' + host + u']' : host;  // IPv6 literal
        return QStringLiteral("rtsp://") + authority + QStringLiteral(":554") + path;
    }
    return QStringLiteral("rtsp://192.168.1.100:554") + path;
}

}  // namespace PathPresets
