/*
 * Schedules a fixed series of full-screen steps on one controller, each timed from the call itself
 * and tied to an owner object, so pending steps vanish with that owner. The last step may clear
 * the settings flag and call done.
 */
#include "UI/Startup/FullScreenSelfTest.h"

#include "Log/LogCenter.h"
#include "UI/Common/FullScreenController.h"
#include "UI/Common/ScaledDelay.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

namespace {

void note(const QString& line)
{
    LogCenter::shared().info(QStringLiteral("自测"), line);
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The first visible, titled top-level window becomes the active one.
void activateApplication()
{
    // Frameless windows and other window types such as popups or tooltips are skipped, so the
    // first ordinary window or dialog is raised and activated.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isWindow() && !(window->windowFlags() & Qt::FramelessWindowHint)
            && (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog)) {
            window->raise();
            window->activateWindow();
            return;
        }
    }
}

}  // namespace

namespace FullScreenSelfTest {

void run(QObject& owner, FullScreenController& fs, bool clearDefaultsFlag, Options options)
{
    using std::chrono::milliseconds;
    // The steps capture this raw pointer, so they assume the controller lives as long as owner.
    FullScreenController* controller = &fs;
    note(QStringLiteral("全屏自测开始（进程存活即说明未崩溃）"));
    note(QStringLiteral("① 应用沉浸式外观…"));
    controller->applyImmersive(true);
    note(QStringLiteral("① 应用成功，未崩溃"));

    // Every delay is measured from now, not from the previous step, so at a scale of 0.1 the steps
    // fall at 0.15, 0.35, 1 and 1.6 s.
    const double scale = options.timeScale;
    afterScaled(&owner, scale, milliseconds(1500), [controller] {
        note(QStringLiteral("① 还原窗口外观…"));
        controller->applyImmersive(false);
        note(QStringLiteral("① 还原成功，未崩溃 ✅"));
    });
    afterScaled(&owner, scale, milliseconds(3500), [controller] {
        // A window is activated before entering full screen, and whether the application then
        // counts as active is logged with the attempt.
        activateApplication();
        const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
        note(QStringLiteral("② 尝试真实全屏（应用活跃=") + flag(active) + QStringLiteral("）"));
        controller->enterFullScreen();
    });
    afterScaled(&owner, scale, milliseconds(10000), [controller] {
        note(QStringLiteral("② 全屏状态：isFullScreen=") + flag(controller->isFullScreen())
             + QStringLiteral("（非活跃状态下被系统拒绝属正常）"));
        controller->exitFullScreen();
    });
    afterScaled(&owner, scale, milliseconds(16000), [controller, clearDefaultsFlag, options] {
        note(QStringLiteral("全屏自测结束：isFullScreen=") + flag(controller->isFullScreen()) + QStringLiteral("（应为 false）"));
        // The flag is removed only when it is what started the test; options was copied into this
        // step.
        if (clearDefaultsFlag)
            SelfTestSwitches::removeFlag(SelfTest::FullScreen, options.switches);
        if (options.done)
            options.done();
    });
}

}  // namespace FullScreenSelfTest
