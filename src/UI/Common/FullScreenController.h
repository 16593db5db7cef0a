#pragma once

#include "UI/Common/WindowLook.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

// Takes one main window into full screen with the immersive look (no toolbar, forced
// dock and menu-bar hiding), restores the look it had on the way out, follows the
// window's own full-screen changes and lets ESC leave full screen. Logs under "全屏".
class FullScreenController : public QObject {
    Q_OBJECT

public:
    // window: the main window this controller works on; with none it works on the
    // active (or first visible) normal window.
    explicit FullScreenController(QWidget* window = nullptr, QObject* parent = nullptr);
    ~FullScreenController() override;

    bool isFullScreen() const { return m_isFullScreen; }

    void enterFullScreen();
    void exitFullScreen();
    // true applies the immersive look, false restores the saved one.
    void applyImmersive(bool on);

signals:
    void isFullScreenChanged(bool fullScreen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class EscMonitor;

    QWidget* targetWindow() const;
    void adopt(QWidget* window);  // works on this window from now on
    void watch(QWidget* window);  // follows its full-screen changes
    void setFullScreen(bool on);
    void captureAppearance(QWidget* window);
    void applyImmersiveAppearance(QWidget* window);
    void scheduleReapply(int delayMs, bool logDiagnostics);
    void didEnterFullScreen(QWidget* window);
    void didExitFullScreen();
    void installEscMonitor();
    void removeEscMonitor();

    bool m_isFullScreen = false;
    std::unique_ptr<EscMonitor> m_escMonitor;
    QPointer<QWidget> m_ownWindow;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_watched;

    WindowLook m_savedLook;
    unsigned m_savedPresentation = 0;
    bool m_savedToolbarVisible = true;
    bool m_savedHadToolbar = false;
    bool m_capturedAppearance = false;
};
