/*
 * Checks that the main window, shown on a laptop-sized offscreen screen, fits its whole frame
 * inside the screen's available area and is not shrunk below its own minimum size.
 */
#include "UI/MainWindow/MainView.h"
#include "support/UiFixtures.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs on the laptop screens that its own ctest entries give the offscreen platform.
TEST(FirstWindow, LiesWhollyOnItsScreen)
{
    // Any platform setting without "configfile" gives a screen of some other size, where the fit
    // would prove nothing, so the test is skipped there.
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").contains(QStringLiteral("configfile")))
        GTEST_SKIP() << "needs a screen of a laptop's size";
    QTemporaryDir dir;
    MainView view(uitest::makeStore(dir));
    view.show();
    const QRect available = view.screen()->availableGeometry();
    // The frame equals the inner geometry until the platform has decorated the window, so the wait
    // must see them differ before the fit check means anything.
    ASSERT_TRUE(vtltest::waitUntil([&] { return view.isVisible() && view.frameGeometry() != view.geometry(); }))
        << "the platform gave the window no frame";
    EXPECT_TRUE(available.contains(view.frameGeometry()))
        << "window " << view.frameGeometry().width() << "x" << view.frameGeometry().height() << "+"
        << view.frameGeometry().x() << "+" << view.frameGeometry().y() << " on a screen of "
        << available.width() << "x" << available.height();
    EXPECT_GE(view.width(), view.minimumWidth());
    EXPECT_GE(view.height(), view.minimumHeight());
}

}  // namespace
