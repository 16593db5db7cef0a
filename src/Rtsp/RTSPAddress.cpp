/*
 * Small address helpers for the RTSP client: splitting credentials off an address, normalising a
 * URL path, and resolving SDP control attributes against a base URL.
 */
#include "Rtsp/RTSPAddress.h"

#include "Log/Redaction.h"

namespace RTSPAddress {

Target target(const QString& address)
{
    const Redaction::SplitAddress split = Redaction::split(address);
    const QUrl cleaned(split.address);
    // If the address without credentials does not parse, the address as given is used.
    return {cleaned.isValid() ? cleaned : QUrl(address), split.user, split.password};
}

QString plainPath(const QUrl& url)
{
    QString path = url.path(QUrl::FullyDecoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString resolveControl(const QString& control, const QUrl& base)
{
    if (control.startsWith(QLatin1String("rtsp://"), Qt::CaseInsensitive))
        return control;
    if (control == QLatin1String("*"))
        return base.toString();
    // Without a base that has a host, a relative control is returned unchanged.
    if (!base.isValid() || base.host().isEmpty())
        return control;

    QUrl resolved = base;
    if (control.startsWith(u'/'))
        resolved.setPath(control, QUrl::DecodedMode);
    else
        resolved.setPath(plainPath(base) + u'/' + control, QUrl::DecodedMode);
    // An invalid result falls back to the control text.
    if (!resolved.isValid())
        return control;
    return resolved.toString();
}

}  // namespace RTSPAddress
