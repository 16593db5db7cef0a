#pragma once

#include "UI/Startup/SelfTestSwitches.h"

#include <QPointer>

#include <functional>

class FullScreenController;
class QObject;

// An unattended check of a window's full-screen machinery: applies and restores the
// immersive look, then enters real full screen and leaves it, logging each step under
// "自测". Steps run at 0, 1.5, 3.5, 10 and 16 s (times scale); they end with the window.
namespace FullScreenSelfTest {

struct Options {
    SwitchInputs switches;  // where "FSSelfTest" is removed at the end
    double timeScale = 1.0;
    std::function<void()> done;  // after the last step
};

// clearDefaultsFlag: the settings flag "FSSelfTest" was set at start; it is removed at
// the end only then.
// Steps end with owner (the window's start-up, which ends when the window closes).
void run(QObject& owner, FullScreenController& fullscreen, bool clearDefaultsFlag, Options options);

}  // namespace FullScreenSelfTest
