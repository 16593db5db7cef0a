#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

// Opens the playback screen at a camera (by name) and moment. The fresh nonce makes a
// repeated request for the same camera and moment count as a new one.
struct PlaybackSeekRequest {
    QString camera;
    QDateTime moment;
    QUuid nonce = QUuid::createUuid();

    friend bool operator==(const PlaybackSeekRequest&, const PlaybackSeekRequest&) = default;
};
