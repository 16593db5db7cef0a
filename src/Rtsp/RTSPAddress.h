#pragma once

#include <QString>
#include <QUrl>

// Address arithmetic of an RTSP session.
namespace RTSPAddress {

// What the client makes of an address as given: where it connects (the address without
// the credentials it carries) and those credentials.
struct Target {
    QUrl url;
    QString user;
    QString password;
};
Target target(const QString& address);

// The request address of an SDP control attribute: a full rtsp:// address stays as it
// is, "*" is the base itself, "/x" replaces the base's path, anything else is appended
// to the base's path after one "/". Scheme, host, port and query of the base are kept.
QString resolveControl(const QString& control, const QUrl& base);

// The path of url percent-decoded and without a trailing "/" ("" for the root).
QString plainPath(const QUrl& url);

}  // namespace RTSPAddress
