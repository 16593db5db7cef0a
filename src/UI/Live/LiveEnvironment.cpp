/*
 * Builds the environments that supply live players and PTZ controllers, with every wait stretched
 * by the same time scale.
 */
#include "UI/Live/LiveEnvironment.h"

#include "Ptz/PTZController.h"
#include "Player/PlayerViewModel.h"

#include <cmath>

LiveEnvironment LiveEnvironment::live()
{
    return scaled(1.0);
}

LiveEnvironment LiveEnvironment::scaled(double timeScale)
{
    LiveEnvironment environment;
    environment.timeScale = timeScale;
    // Both factories capture timeScale by value, so later changes to the struct's field leave the
    // scale they use unchanged.
    environment.makePlayer = [timeScale](QObject* parent) {
        return new PlayerViewModel(PlayerViewModel::Environment::live(timeScale), parent);
    };
    environment.makePTZ = [timeScale](const CameraDevice& device, QObject* parent) {
        auto* controller = new PTZController(device, parent);
        controller->setTimeScale(timeScale);
        return controller;
    };
    return environment;
}

std::chrono::milliseconds LiveEnvironment::scaledDelay(std::chrono::milliseconds delay) const
{
    // Rounded to the nearest millisecond: one minute at scale 0.001 becomes 60 ms.
    return std::chrono::milliseconds(std::llround(double(delay.count()) * timeScale));
}
