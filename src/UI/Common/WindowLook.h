#pragma once

#include <QString>

class QToolBar;
class QWidget;

// The parts of a window's look that full screen changes. Title and title-bar settings
// have no window-system counterpart here, so they are kept on the window itself; the
// toolbar is the window's real one.
struct WindowLook {
    bool titleHidden = false;
    bool titlebarTransparent = false;
    bool separatorNone = false;
    bool fullSizeContent = false;

    static WindowLook of(const QWidget* window);
    void applyTo(QWidget* window) const;
    friend bool operator==(const WindowLook&, const WindowLook&) = default;
};

// The window's first toolbar, or null.
QToolBar* windowToolbar(const QWidget* window);

// "窗口诊断：工具栏=…；标题栏=…；…；Dock=…" for the window and the current presentation options.
QString windowDiagnostics(const QWidget* window);
