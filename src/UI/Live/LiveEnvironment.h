#pragma once

#include "Core/CameraDevice.h"

#include <chrono>
#include <functional>

class PlayerViewModel;
class PTZController;
class QObject;

// Where the live screens get their players and PTZ controllers, and how fast their own
// waits run. The default is the real pipeline at real time; tests scale the time.
struct LiveEnvironment {
    std::function<PlayerViewModel*(QObject* parent)> makePlayer;
    std::function<PTZController*(const CameraDevice& device, QObject* parent)> makePTZ;
    // Multiplies the screens' waits (auto-hide, ESC hint, PTZ preparation).
    double timeScale = 1.0;

    static LiveEnvironment live();
    // Real players and controllers whose own waits are scaled as well.
    static LiveEnvironment scaled(double timeScale);

    std::chrono::milliseconds scaledDelay(std::chrono::milliseconds delay) const;
};
