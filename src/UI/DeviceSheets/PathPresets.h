#pragma once

#include <QList>
#include <QString>

// One-click stream paths of common camera makers for the add/edit sheet.
struct PathPreset {
    QString label;  // button title, also its identity
    QString path;

    friend bool operator==(const PathPreset&, const PathPreset&) = default;
};

namespace PathPresets {

const QList<PathPreset>& all();

// The main-stream address with its path (and query) replaced by `path`. Scheme, user
// information, host and port of the typed address carry over; with no RTSP address
// the host of the ONVIF address is used on port 554, else a typical LAN address.
QString apply(const QString& rtspURL, const QString& onvifURL, const QString& path);

}  // namespace PathPresets
