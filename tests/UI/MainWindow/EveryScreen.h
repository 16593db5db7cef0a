#pragma once

#include "Core/CameraDevice.h"
#include "UI/MainWindow/MainNavigation.h"

#include <QList>
#include <QSize>

#include <functional>
#include <utility>

namespace mainwindowtest {

using ScreenStep = std::pair<const char*, std::function<void(MainNavigation&)>>;

// A step to each screen the detail area can show; the single view shows the camera.
inline QList<ScreenStep> everyScreen(const CameraDevice& camera)
{
    return {
        {"grid", [](MainNavigation& n) { n.monitorAction(); }},
        {"single", [camera](MainNavigation& n) { n.tileOpenAction(camera); }},
        {"events", [](MainNavigation& n) { n.eventsAction(); }},
        {"playback", [](MainNavigation& n) { n.playbackAction(); }},
        {"analysis", [](MainNavigation& n) { n.analysisAction(); }},
        {"overview", [](MainNavigation& n) { n.monitorAction(); n.monitorToggle(); }},
    };
}

// The smallest window, a laptop's and a large screen's.
inline const QList<QSize> kWindowSizes = {QSize(900, 600), QSize(1280, 800), QSize(1920, 1080)};

}  // namespace mainwindowtest
