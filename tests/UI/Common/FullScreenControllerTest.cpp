/*
 * Drives FullScreenController against a shown main window that has a toolbar, and checks what
 * entering and leaving full screen change: the window's full-screen state, the toolbar, the title
 * look, the process-wide presentation options and the log lines. The fixture sets the presentation
 * options to zero before and after each test, because they are shared state that the controller
 * changes and the tests read through PO::current(). Other tests cover a window that goes full
 * screen on its own, a look applied twice, a window that was never shown, and the delayed recheck.
 * The last two tests check the PresentationOptions rules for which flag sets are accepted.
 */
#include "UI/Common/FullScreenController.h"
#include "UI/Common/PresentationOptions.h"
#include "UI/Common/WindowLook.h"

#include "support/LogProbe.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
namespace PO = PresentationOptions;

namespace {

// The same diagnostics line is expected right after entering and again at the one-second recheck;
// each use appends its own suffix after the separator.
const QString kImmersiveDiagnostics = QStringLiteral(
    "窗口诊断：工具栏=已隐藏；标题栏=隐藏；标题栏透明=是；内容铺满=是；系统全屏=是；菜单栏=已强制隐藏；Dock=已强制隐藏");

// Counts the ESC presses that reach the window's own handler, so a test can tell whether the
// controller consumed the key first.
struct Window : QMainWindow {
    Window()
    {
        toolbar = addToolBar(QStringLiteral("tools"));
        toolbar->addAction(QStringLiteral("x"));
        resize(900, 600);
    }
    // Only ESC is counted; every other key is dropped without reaching the base handler.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            ++escapes;
    }
    QToolBar* toolbar;
    int escapes = 0;
};

// sendEvent delivers the key at once; processEvents then runs anything the handling queued, such
// as the start of leaving full screen, before the caller checks.
void pressEscape(QWidget* window)
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window, &key);
    QCoreApplication::processEvents();
}

class FullScreenControllerTest : public ::testing::Test {
protected:
    // Zero clears every presentation flag, so options left by one test cannot change what the next
    // one reads from PO::current().
    void SetUp() override { PO::apply(0); }
    void TearDown() override { PO::apply(0); }
};

}  // namespace

TEST_F(FullScreenControllerTest, EntersLeavesAndEscLeaves)
{
    uitest::LogProbe log(QStringLiteral("全屏"));
    Window window;
    window.show();
    FullScreenController controller(&window);
    std::vector<bool> published;
    QObject::connect(&controller, &FullScreenController::isFullScreenChanged,
                     [&](bool on) { published.push_back(on); });

    pressEscape(&window);
    EXPECT_EQ(window.escapes, 1) << "outside full screen ESC reaches the window";

    controller.enterFullScreen();
    ASSERT_TRUE(vtltest::waitUntil([&] { return controller.isFullScreen(); }));
    vtltest::spinFor(100ms);  // the window system's own report of the change
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_TRUE(window.toolbar->isHidden());
    // Entering sets exactly the two hide flags, the pairing that the combination rules below
    // require for HideMenuBar.
    EXPECT_EQ(PO::current(), unsigned(PO::HideDock | PO::HideMenuBar));
    EXPECT_TRUE(WindowLook::of(&window).titleHidden);

    pressEscape(&window);
    EXPECT_EQ(window.escapes, 1) << "in full screen ESC is consumed";
    ASSERT_TRUE(vtltest::waitUntil([&] { return !controller.isFullScreen(); }));
    vtltest::spinFor(100ms);
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_FALSE(window.toolbar->isHidden());
    // A default WindowLook is compared here, so equality means the look saved on entering has been
    // put back.
    EXPECT_EQ(WindowLook::of(&window), WindowLook{});
    EXPECT_EQ(PO::current(), 0u);
    EXPECT_EQ(published, (std::vector<bool>{true, false}));

    pressEscape(&window);
    EXPECT_EQ(window.escapes, 2) << "the ESC monitor is gone after leaving";

    const QStringList lines = log.messages();
    // The activity flag in the request line depends on whether the test process is active, so the
    // expected text is built from the current application state.
    EXPECT_TRUE(lines.contains(QStringLiteral("请求进入系统全屏…（窗口可见=true，应用活跃=%1，支持全屏=true）")
                                   .arg(QGuiApplication::applicationState() == Qt::ApplicationActive ? "true" : "false")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("已进入全屏：标题栏已隐藏，菜单栏与 Dock 已收起，按 ESC 退出")));
    EXPECT_TRUE(lines.contains(kImmersiveDiagnostics + QStringLiteral(" ｜ 刚进入时")));
    EXPECT_TRUE(lines.contains(QStringLiteral("收到 ESC，退出全屏")));
    EXPECT_TRUE(lines.contains(QStringLiteral("请求退出全屏…")));
    EXPECT_TRUE(lines.contains(QStringLiteral("已退出全屏，窗口外观已还原")));
}

TEST_F(FullScreenControllerTest, WindowsOwnFullScreenChangesAreFollowed)
{
    Window window;
    window.show();
    FullScreenController controller(&window);
    window.showFullScreen();
    ASSERT_TRUE(vtltest::waitUntil([&] { return controller.isFullScreen(); }));
    EXPECT_TRUE(window.toolbar->isHidden());

    // The probe is created after the window is already full screen, so it catches only the lines
    // written by the repeated enter.
    uitest::LogProbe log(QStringLiteral("全屏"));
    controller.enterFullScreen();  // already there: only the look is applied again
    for (const QString& line : log.messages())
        EXPECT_FALSE(line.startsWith(QStringLiteral("请求进入系统全屏"))) << line.toStdString();

    window.showNormal();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !controller.isFullScreen(); }));
    EXPECT_FALSE(window.toolbar->isHidden());
}

TEST_F(FullScreenControllerTest, LookIsSavedOnceAndRestored)
{
    struct Case {
        const char* name;
        bool hadFullSizeContent;
    };
    // Running with and without full-size content means that resetting to a default look cannot
    // pass. Setting AutoHideDock beforehand checks that the controller restores the options it
    // found rather than zero.
    for (const Case c : {Case{"with full-size content", true}, Case{"without", false}}) {
        SCOPED_TRACE(c.name);
        Window window;
        WindowLook before;
        before.fullSizeContent = c.hadFullSizeContent;
        before.applyTo(&window);
        window.show();
        PO::apply(PO::AutoHideDock);
        FullScreenController controller(&window);

        controller.applyImmersive(true);
        controller.applyImmersive(true);  // the second step must not save the immersive look
        EXPECT_TRUE(window.toolbar->isHidden());
        controller.applyImmersive(false);

        EXPECT_EQ(WindowLook::of(&window), before);
        EXPECT_FALSE(window.toolbar->isHidden());
        EXPECT_EQ(PO::current(), unsigned(PO::AutoHideDock));
        EXPECT_FALSE(controller.isFullScreen()) << "the look alone is not full screen";
    }
}

TEST_F(FullScreenControllerTest, NoUsableWindow)
{
    uitest::LogProbe log(QStringLiteral("全屏"));
    Window hidden;  // never shown
    FullScreenController controller(&hidden);
    controller.enterFullScreen();
    EXPECT_FALSE(controller.isFullScreen());
    EXPECT_FALSE(hidden.isFullScreen());
    controller.exitFullScreen();
    EXPECT_FALSE(controller.isFullScreen());
    // The single expected line shows that the failed enter logs once and the following exit logs
    // nothing.
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("找不到可用的常规窗口，无法进入全屏")});
}

TEST_F(FullScreenControllerTest, RecheckAfterOneSecondOnlyWhileImmersive)
{
    Window window;
    window.show();
    FullScreenController controller(&window);
    const QString recheck = kImmersiveDiagnostics + QStringLiteral(" ｜ 进入后 1s 复检");

    uitest::LogProbe left(QStringLiteral("全屏"));
    controller.enterFullScreen();
    controller.exitFullScreen();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !window.isFullScreen(); }));
    // 1300 ms passes the one-second recheck with some margin; after the exit, no recheck line may
    // appear and the toolbar must stay visible.
    vtltest::spinFor(1300ms);
    EXPECT_FALSE(left.contains(recheck));
    EXPECT_FALSE(window.toolbar->isHidden()) << "a pending re-application must not hide the toolbar again";

    uitest::LogProbe stayed(QStringLiteral("全屏"));
    controller.enterFullScreen();
    // The recheck is waited for rather than slept for, since it comes only after a full second
    // spent immersive.
    EXPECT_TRUE(vtltest::waitUntil([&] { return stayed.contains(recheck); }));
    controller.exitFullScreen();
}

TEST(PresentationOptions, CombinationRules)
{
    struct Case {
        unsigned raw;
        QStringList problems;
    };
    const QString dock = QStringLiteral("hideDock 与 autoHideDock 互斥");
    const QString menu = QStringLiteral("hideMenuBar 与 autoHideMenuBar 互斥");
    const QString pair = QStringLiteral("hideMenuBar 必须与 hideDock 同用");
    // 15 reports both exclusive pairs but not the pairing rule, because its HideMenuBar comes with
    // HideDock.
    const std::vector<Case> cases = {
        {0, {}},
        {PO::HideDock | PO::HideMenuBar, {}},
        {PO::AutoHideDock | PO::AutoHideMenuBar, {}},
        {PO::HideDock | PO::AutoHideMenuBar, {}},
        {PO::HideMenuBar, {pair}},
        {PO::AutoHideDock | PO::HideDock, {dock}},
        {PO::AutoHideDock | PO::HideMenuBar, {pair}},
        {PO::HideDock | PO::HideMenuBar | PO::AutoHideMenuBar, {menu}},
        {15, {dock, menu}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(PO::problems(c.raw), c.problems);
    }
    // The raw value is printed in hex, so 15 reads 0xf. Several problems are joined with a
    // full-width semicolon, in the order problems() lists them.
    EXPECT_EQ(PO::rejectionMessage(8), QStringLiteral("拒绝非法的窗口外观组合 raw=0x8：") + pair);
    EXPECT_EQ(PO::rejectionMessage(15), QStringLiteral("拒绝非法的窗口外观组合 raw=0xf：") + dock + "；" + menu);
}

TEST(PresentationOptions, InvalidSetIsRefusedAndLogged)
{
    // HideDock alone is a valid set, so the refused HideMenuBar that follows leaves it in place
    // rather than clearing it.
    PO::apply(PO::HideDock);
    uitest::LogProbe log(QStringLiteral("全屏"));
    EXPECT_FALSE(PO::apply(PO::HideMenuBar));
    EXPECT_EQ(PO::current(), unsigned(PO::HideDock));
    EXPECT_EQ(log.messages(), QStringList{PO::rejectionMessage(PO::HideMenuBar)});
    // The same flag is accepted once it is paired with HideDock; apply returns whether the set was
    // taken.
    EXPECT_TRUE(PO::apply(PO::HideDock | PO::HideMenuBar));
    EXPECT_EQ(PO::current(), unsigned(PO::HideDock | PO::HideMenuBar));
    // This test has no fixture, so the options are cleared here by hand.
    PO::apply(0);
}
