#pragma once

#include "Voice/WakeAction.h"
#include "Log/LogEntry.h"
#include "Core/CameraDevice.h"

#include <QList>
#include <QString>

#include <optional>

// What one spoken command amounts to: the line logged under "语音唤醒", the answer spoken
// back, and for a found camera the device to show.
struct VoiceResponse {
    LogLevel level = LogLevel::Info;
    QString logLine;
    QString answer;
    std::optional<CameraDevice> camera;

    friend bool operator==(const VoiceResponse&, const VoiceResponse&) = default;
};

namespace VoiceCommands {

// The first device (list order) whose name contains the spoken name or is contained in
// it, ignoring case; failing that, a spoken "阳台" means the first "二楼阳台". Empty names
// on either side never match.
std::optional<CameraDevice> resolveCamera(const QList<CameraDevice>& devices, const QString& spoken);

VoiceResponse respond(const WakeAction& action, const QList<CameraDevice>& devices);

}  // namespace VoiceCommands
