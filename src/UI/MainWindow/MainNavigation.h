#pragma once

#include "Core/CameraDevice.h"
#include "Playback/PlaybackSeekRequest.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The screens the main window's detail area can show, in order of precedence.
enum class DetailScreen { Events, Playback, Analysis, Monitor, SingleDevice, Overview };

// A main window's view state. Nothing of it is persisted.
struct NavigationState {
    std::optional<QUuid> selectedDevice;
    bool showAddSheet = false;
    bool showScanSheet = false;
    bool showLogSheet = false;
    bool showMonitor = true;
    bool showEvents = false;
    bool showPlayback = false;
    bool showAnalysis = false;
    std::optional<PlaybackSeekRequest> playbackSeek;
    bool showSidebar = true;
    int sidebarWidth = 240;
    std::optional<CameraDevice> editingDevice;

    friend bool operator==(const NavigationState&, const NavigationState&) = default;
};

// What the detail area shows; `device` is set for SingleDevice.
struct DetailRoute {
    DetailScreen screen = DetailScreen::Overview;
    std::optional<CameraDevice> device;
};

// The navigation actions of the main window and the reactions that follow each change:
// selecting a device turns the event list, playback and analysis off; turning the grid,
// the event list or playback on turns analysis off. Together they keep at most one
// screen flag set. Plain state, no widgets: the window redraws after every call.
class MainNavigation {
public:
    static constexpr int kMinSidebarWidth = 200;
    static constexpr int kMaxSidebarWidth = 320;

    const NavigationState& state() const { return m_state; }

    void monitorToggle();
    void monitorAction();
    // The overview's "多画面监控" button: turns the grid on, keeps the selection.
    void overviewMonitorAction();
    void eventsAction();
    void playbackAction();
    void analysisAction();
    void addAction();
    void scanAction();
    void logAction();
    void editAction(const CameraDevice& device);
    void tileOpenAction(const CameraDevice& device);
    void eventMomentAction(const CameraDevice& device, const QDateTime& time);
    void eventDeviceAction(const CameraDevice& device);
    void analysisMomentAction(const QString& camera, const QDateTime& time);
    // The alert banner's "查看": the device is the alert's device when it still exists.
    void bannerOpenAction(const std::optional<CameraDevice>& device, const QDateTime& time);

    // The sidebar list's and the overview cards' selection, and a camera named by voice.
    void select(const std::optional<QUuid>& device);
    void toggleSidebar();
    // The resize handle: the pointer's x in the window becomes the width, clamped.
    void dragSidebar(int pointerX);
    // Sheets close themselves.
    void closeAddSheet();
    void closeScanSheet();
    void closeLogSheet();
    void closeEditSheet();

    // Sets fields directly, as spoken commands and the screen tour do; the reactions
    // above follow as after every action.
    void apply(const std::function<void(NavigationState&)>& steps);

    bool sidebarVisible(bool isFullScreen) const { return m_state.showSidebar && !isFullScreen; }
    DetailRoute route(const QList<CameraDevice>& devices) const;

private:
    // deviceChosen: the steps chose the selected device, which then turns the other
    // screens off even when it was already selected.
    template <typename Steps>
    void change(Steps&& steps, bool deviceChosen = false);
    void openPlaybackAt(const QString& camera, const QDateTime& time);
    void showGridOrEvents(bool events);

    NavigationState m_state;
};
