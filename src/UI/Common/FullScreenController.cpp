/*
 * Moves one window in and out of full screen, and switches its look between an immersive one and
 * the look saved on the way in. Requests go through setWindowState. The window's WindowStateChange
 * event, seen by the event filter, drives didEnterFullScreen and didExitFullScreen, which update
 * the flag, the look and the ESC monitor. This also covers full screen entered or left by the
 * window manager. The saved look is captured once per entry and cleared when it is restored.
 */
#include "UI/Common/FullScreenController.h"

#include "Log/LogCenter.h"
#include "UI/Common/PresentationOptions.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace {

const QString kCategory = QStringLiteral("全屏");

void logInfo(const QString& message)
{
    LogCenter::shared().info(kCategory, message);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A window the user works in: a top-level window, not a dialog, tool or pop-up.
bool isNormalWindow(const QWidget* widget)
{
    return widget && widget->isWindow() && widget->windowType() == Qt::Window;
}

}  // namespace

// Swallows ESC while the controller is in full screen; lives only while installed.
class FullScreenController::EscMonitor : public QObject {
public:
    explicit EscMonitor(FullScreenController* owner)
        : m_owner(owner)
    {
        qApp->installEventFilter(this);
    }
    ~EscMonitor() override { qApp->removeEventFilter(this); }

protected:
    // Lets every event through except ESC pressed while in full screen, which it consumes so that
    // no widget sees it.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape
            || !m_owner->isFullScreen())
            return false;
        event->accept();
        logInfo(QStringLiteral("收到 ESC，退出全屏"));
        // Leaving full screen may delete this monitor: do it after the event is done.
        QTimer::singleShot(0, m_owner, [owner = m_owner] { owner->exitFullScreen(); });
        return true;
    }

private:
    FullScreenController* m_owner;
};

FullScreenController::FullScreenController(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_ownWindow(window)
{
    if (window)
        watch(window);
}

FullScreenController::~FullScreenController() = default;

// A window given at construction is the only candidate, and counts only while visible. Otherwise
// the active normal window is used, or else the first visible normal one among the top-level
// widgets.
QWidget* FullScreenController::targetWindow() const
{
    if (m_ownWindow)
        return m_ownWindow->isVisible() ? m_ownWindow.data() : nullptr;
    if (QWidget* active = QApplication::activeWindow(); isNormalWindow(active))
        return active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (isNormalWindow(widget) && widget->isVisible())
            return widget;
    }
    return nullptr;
}

void FullScreenController::adopt(QWidget* window)
{
    m_window = window;
    watch(window);
}

// Moves the filter from the previously watched window to this one; watching the same window again
// does nothing.
void FullScreenController::watch(QWidget* window)
{
    if (m_watched == window)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = window;
    window->installEventFilter(this);
}

// Compares the old and new full-screen bits, so a change that leaves full screen on or off, such
// as a maximize, is ignored. The event is never consumed.
bool FullScreenController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && watched == m_watched) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool was = change->oldState() & Qt::WindowFullScreen;
        const bool now = m_watched->windowState() & Qt::WindowFullScreen;
        if (now && !was)
            didEnterFullScreen(m_watched);
        else if (was && !now)
            didExitFullScreen();
    }
    return false;
}

// Emits isFullScreenChanged only when the flag really changes.
void FullScreenController::setFullScreen(bool on)
{
    if (m_isFullScreen == on)
        return;
    m_isFullScreen = on;
    emit isFullScreenChanged(on);
}

void FullScreenController::didEnterFullScreen(QWidget* window)
{
    m_window = window;
    // The window manager may have started this: save the look before anyone reacts to
    // the news by hiding parts of the window, so leaving restores it as it was.
    captureAppearance(window);
    setFullScreen(true);
    applyImmersive(true);
    installEscMonitor();
}

void FullScreenController::didExitFullScreen()
{
    setFullScreen(false);
    applyImmersive(false);
    removeEscMonitor();
}

// Saves the look before asking for full screen, so the capture in didEnterFullScreen finds it
// already taken. The request completes when the state-change event arrives.
void FullScreenController::enterFullScreen()
{
    QWidget* window = targetWindow();
    if (!window) {
        LogCenter::shared().error(kCategory, QStringLiteral("找不到可用的常规窗口，无法进入全屏"));
        return;
    }
    adopt(window);
    captureAppearance(window);
    // A window that is already in full screen only gets the immersive look, and no state change is
    // requested.
    if (window->isFullScreen()) {
        applyImmersive(true);
        return;
    }
    logInfo(QStringLiteral("请求进入系统全屏…（窗口可见=%1，应用活跃=%2，支持全屏=true）")
                .arg(boolText(window->isVisible()),
                     boolText(QGuiApplication::applicationState() == Qt::ApplicationActive)));
    window->setWindowState(window->windowState() | Qt::WindowFullScreen);
}

void FullScreenController::exitFullScreen()
{
    // With no window at all, the look and the flag are reset here directly.
    QWidget* window = m_window ? m_window.data() : targetWindow();
    if (!window) {
        applyImmersive(false);
        setFullScreen(false);
        return;
    }
    // A full-screen window is asked to leave, and the restore happens in didExitFullScreen when
    // the state-change event comes back.
    if (window->isFullScreen()) {
        logInfo(QStringLiteral("请求退出全屏…"));
        adopt(window);
        window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
        return;
    }
    // When the window is not in full screen no event will come, so the restore, the flag and the
    // monitor removal are done here.
    applyImmersive(false);
    setFullScreen(false);
    removeEscMonitor();
}

// Captures only once until applyImmersive(false) clears m_capturedAppearance, so later entries
// never overwrite the original look with the immersive one.
void FullScreenController::captureAppearance(QWidget* window)
{
    if (m_capturedAppearance)
        return;
    m_savedLook = WindowLook::of(window);
    m_savedPresentation = PresentationOptions::current();
    if (const QToolBar* toolbar = windowToolbar(window)) {
        m_savedHadToolbar = true;
        m_savedToolbarVisible = !toolbar->isHidden();
    } else {
        m_savedHadToolbar = false;
    }
    m_capturedAppearance = true;
}

void FullScreenController::applyImmersiveAppearance(QWidget* window)
{
    WindowLook{true, true, true, true}.applyTo(window);
    if (QToolBar* toolbar = windowToolbar(window))
        toolbar->hide();
}

// Re-applies the immersive look after delayMs, and skips it if the look was restored in the
// meantime. The window is held by a QPointer, so a deleted window is skipped.
void FullScreenController::scheduleReapply(int delayMs, bool logDiagnostics)
{
    QTimer::singleShot(delayMs, this, [this, held = QPointer<QWidget>(m_window), logDiagnostics] {
        if (!m_capturedAppearance)
            return;
        QWidget* window = m_window ? m_window.data() : held.data();
        if (!window)
            return;
        applyImmersiveAppearance(window);
        if (logDiagnostics)
            logInfo(windowDiagnostics(window) + QStringLiteral(" ｜ 进入后 1s 复检"));
    });
}

void FullScreenController::applyImmersive(bool on)
{
    QWidget* window = m_window ? m_window.data() : targetWindow();
    if (!window)
        return;
    adopt(window);
    if (on) {
        captureAppearance(window);
        applyImmersiveAppearance(window);
        // The look is applied again at 100, 400 and 1000 ms after entry, and the last pass also
        // logs the window's state.
        scheduleReapply(100, false);
        scheduleReapply(400, false);
        scheduleReapply(1000, true);
        // The log message depends on whether the presentation options hiding the dock and the menu
        // bar were accepted.
        const bool accepted = PresentationOptions::apply(PresentationOptions::HideDock | PresentationOptions::HideMenuBar);
        logInfo(accepted ? QStringLiteral("已进入全屏：标题栏已隐藏，菜单栏与 Dock 已收起，按 ESC 退出")
                         : QStringLiteral("已进入全屏（外观降级为系统默认，菜单栏会在鼠标移到顶部时滑出）"));
        logInfo(windowDiagnostics(window) + QStringLiteral(" ｜ 刚进入时"));
        return;
    }
    // Full-size content is restored only if it was on before and is still on now; for example,
    // saved true and current false restores false.
    WindowLook restored = m_savedLook;
    restored.fullSizeContent = m_savedLook.fullSizeContent && WindowLook::of(window).fullSizeContent;
    restored.applyTo(window);
    // Toolbar visibility is restored only if the window had a toolbar when the look was saved.
    if (QToolBar* toolbar = windowToolbar(window); toolbar && m_savedHadToolbar)
        toolbar->setHidden(!m_savedToolbarVisible);
    PresentationOptions::apply(m_savedPresentation);
    m_capturedAppearance = false;
    logInfo(QStringLiteral("已退出全屏，窗口外观已还原"));
}

void FullScreenController::installEscMonitor()
{
    // Any existing monitor is removed first, so at most one application-wide filter is installed.
    removeEscMonitor();
    m_escMonitor = std::make_unique<EscMonitor>(this);
}

void FullScreenController::removeEscMonitor()
{
    m_escMonitor.reset();
}
