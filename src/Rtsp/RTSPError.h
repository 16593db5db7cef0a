#pragma once

#include <QString>

// Why an RTSP session could not start; errorDescription() is the text shown to the user.
struct RTSPError {
    enum class Kind { connectionFailed, serverRejected, invalidURL, noSDP, noVideoTrack, unauthorized };

    Kind kind = Kind::connectionFailed;
    int status = 0;   // serverRejected
    QString reason;   // connectionFailed

    static RTSPError connectionFailed(const QString& reason) { return {Kind::connectionFailed, 0, reason}; }
    static RTSPError serverRejected(int status) { return {Kind::serverRejected, status, {}}; }
    static RTSPError of(Kind kind) { return {kind, 0, {}}; }

    QString errorDescription() const;
};
