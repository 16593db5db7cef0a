#pragma once

#include "Core/TextTrim.h"

#include "Log/LogEntry.h"
#include "Core/CameraDevice.h"
#include "Onvif/OnvifClientRequests.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// How a live screen gets from a device record to a playing stream: the stored address
// when it is usable, else a stream address looked up through ONVIF. Each step is worked
// out here from plain values (texts to show, lines to log, what to play); the screens
// carry the steps out. The grid tile and the single view differ only in texts.
enum class LiveScreen { Tile, Single };

struct LiveLogLine {
    LogLevel level = LogLevel::Info;
    QString message;
    friend bool operator==(const LiveLogLine&, const LiveLogLine&) = default;
};

struct StreamStartStep {
    enum class Kind { Play, Fail, LookUp };
    Kind kind = Kind::Fail;
    QList<LiveLogLine> logs;  // to log before acting, in order

    // Play
    QString url;
    QString username;
    QString password;
    // LookUp: the ONVIF service to ask
    QUrl serviceURL;
    // Fail: the screen's own text and the text the player shows
    QString resolveError;
    QString playerFailure;
};

QString liveLogCategory(LiveScreen screen);  // "监控", "单画面"
QString streamLabel(bool subStream);        // "子码流", "主码流"

// Parses as a URL that has a host.
bool isUsableStreamAddress(const QString& text);

// The start: play the stored address, look it up through ONVIF, or fail.
StreamStartStep planStreamStart(const CameraDevice& device, bool subStream, LiveScreen screen);

// The steps of the ONVIF lookup, in the order they happen.
StreamStartStep lookupRequestFailed(const CameraDevice& device, LiveScreen screen, const QString& description);
// The sub-stream takes the smallest picture, the main stream the largest; else the first.
std::optional<OnvifRequests::Profile> chooseLookupProfile(const QList<OnvifRequests::Profile>& profiles,
                                                          bool subStream);
StreamStartStep lookupFoundNoProfile(const CameraDevice& device, LiveScreen screen);
// The stream address the camera returned for the chosen profile.
StreamStartStep lookupReturnedAddress(const CameraDevice& device, bool subStream, LiveScreen screen,
                                      const OnvifRequests::Profile& profile, const QString& returned);
