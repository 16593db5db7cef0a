#pragma once

#include "UI/MainWindow/MainNavigation.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <optional>

class AlertBannerTimer;
class DeviceStore;
class EventBannerView;
class FullScreenController;
class QAction;
class QDialog;
class QHBoxLayout;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class RecordingLibrary;
class SidebarResizeHandle;
class SidebarView;

// The root of every main window: toolbar, device sidebar, detail area, the degraded-
// backend bar and the alert banner, and the sheets. It owns the window's device store,
// recording library and full-screen controller. Its navigation state decides which
// screen the detail area shows; every action ends in refresh().
class MainView : public QMainWindow {
    Q_OBJECT

public:
    // Takes ownership of the store; with none it opens the user's device list.
    explicit MainView(DeviceStore* store = nullptr, QWidget* parent = nullptr);
    ~MainView() override;

    DeviceStore& store() const { return *m_store; }
    RecordingLibrary& recordings() const { return *m_recordings; }
    FullScreenController& fullscreen() const { return *m_fullscreen; }
    const NavigationState& state() const { return m_navigation.state(); }
    DetailScreen currentScreen() const { return m_screen; }
    QWidget* detailWidget() const { return m_detail; }
    EventBannerView* banner() const { return m_banner; }
    QToolBar* toolbar() const { return m_toolbar; }
    SidebarView* sidebar() const { return m_sidebar; }
    // The toolbar action with this title, for keyboard users and tests alike.
    QAction* toolbarAction(const QString& title) const;

    // Runs one navigation step and redraws. Screens and sheets reach the window only
    // through this and the actions it offers.
    template <typename Step>
    void navigate(Step&& step)
    {
        step(m_navigation);
        refresh();
    }

    void openBanner();
    void dismissBanner();

signals:
    void newWindowRequested();

private:
    void buildToolbar();
    void buildLayout();
    void refresh();
    void refreshDetail();
    void refreshBanner();
    void placeBanner();
    void placeBannerLater();
    void watchScreen(QWidget* widget);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void refreshDegradedBar();
    void refreshSheets();
    void devicesChanged();
    void credentialsLoaded();

    DeviceStore* m_store;
    RecordingLibrary* m_recordings;
    FullScreenController* m_fullscreen;
    MainNavigation m_navigation;
    AlertBannerTimer* m_bannerTimer;

    QToolBar* m_toolbar = nullptr;
    QAction* m_sidebarToggle = nullptr;
    QAction* m_fullScreenAction = nullptr;
    QToolButton* m_fullScreenButton = nullptr;
    QList<QAction*> m_toolbarActions;
    QWidget* m_root = nullptr;
    QVBoxLayout* m_degradedSlot = nullptr;
    QWidget* m_degradedBar = nullptr;
    SidebarView* m_sidebar = nullptr;
    SidebarResizeHandle* m_handle = nullptr;
    QHBoxLayout* m_row = nullptr;
    QWidget* m_detail = nullptr;
    DetailScreen m_screen = DetailScreen::Overview;
    QString m_detailIdentity;
    QList<CameraDevice> m_knownDevices;  // the list the event subscriptions were last aligned with
    bool m_loadingCredentials = false;
    bool m_syncAfterLoad = false;  // the list changed while passwords were loading
    EventBannerView* m_banner = nullptr;
    bool m_placementPending = false;

    QPointer<QDialog> m_addSheet;
    QPointer<QDialog> m_editSheet;
    QUuid m_editSheetDevice;
    QPointer<QDialog> m_scanSheet;
    QPointer<QDialog> m_logSheet;
};
