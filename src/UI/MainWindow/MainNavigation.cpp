/*
 * Every action runs its edits on m_state through change, which then applies the reactions by
 * comparing with a snapshot taken first. route reads the resulting flags in the precedence of
 * DetailScreen to pick the detail screen. The window redraws from state() after each call, so no
 * call order is needed beyond that.
 */
#include "UI/MainWindow/MainNavigation.h"

#include <algorithm>

template <typename Steps>
void MainNavigation::change(Steps&& steps, bool deviceChosen)
{
    // The snapshot lets the reactions react to transitions only; a flag that was already on does
    // not count as turned on.
    const NavigationState before = m_state;
    steps(m_state);
    NavigationState& s = m_state;
    // Clearing the selection never turns screens off. For example, select(id) with id already
    // selected while playback shows still turns playback off, because deviceChosen is true.
    if (s.selectedDevice && (deviceChosen || s.selectedDevice != before.selectedDevice)) {
        s.showEvents = false;
        s.showPlayback = false;
        s.showAnalysis = false;
    }
    // For example, analysisAction turns the others off, so nothing turns on here and analysis
    // stays set.
    if ((s.showMonitor && !before.showMonitor) || (s.showEvents && !before.showEvents)
        || (s.showPlayback && !before.showPlayback))
        s.showAnalysis = false;
}

void MainNavigation::apply(const std::function<void(NavigationState&)>& steps)
{
    // deviceChosen stays false here, so setting the already selected device leaves the other
    // screens as they are.
    change(steps);
}

void MainNavigation::monitorToggle()
{
    change([](NavigationState& s) {
        s.showMonitor = !s.showMonitor;
        s.showEvents = false;
        s.showPlayback = false;
        if (s.showMonitor)
            s.selectedDevice.reset();
    });
}

void MainNavigation::showGridOrEvents(bool events)
{
    change([events](NavigationState& s) {
        s.showEvents = events;
        s.showMonitor = !events;
        s.showPlayback = false;
        s.selectedDevice.reset();
    });
}

void MainNavigation::monitorAction()
{
    showGridOrEvents(false);
}

void MainNavigation::overviewMonitorAction()
{
    // Shown only while no other screen is on; turning those off keeps that true for any caller.
    change([](NavigationState& s) {
        // The selection stays, but route ranks Monitor above SingleDevice, so the grid shows.
        s.showMonitor = true;
        s.showEvents = false;
        s.showPlayback = false;
    });
}

void MainNavigation::eventsAction()
{
    showGridOrEvents(true);
}

void MainNavigation::playbackAction()
{
    change([](NavigationState& s) {
        // The seek is cleared so playback opens without jumping to an earlier moment.
        s.playbackSeek.reset();
        s.showPlayback = true;
        s.showMonitor = false;
        s.showEvents = false;
        s.selectedDevice.reset();
    });
}

void MainNavigation::analysisAction()
{
    change([](NavigationState& s) {
        s.showAnalysis = true;
        s.showPlayback = false;
        s.showMonitor = false;
        s.showEvents = false;
        s.selectedDevice.reset();
    });
}

void MainNavigation::addAction()
{
    change([](NavigationState& s) { s.showAddSheet = true; });
}

void MainNavigation::scanAction()
{
    change([](NavigationState& s) { s.showScanSheet = true; });
}

void MainNavigation::logAction()
{
    change([](NavigationState& s) { s.showLogSheet = true; });
}

void MainNavigation::editAction(const CameraDevice& device)
{
    change([&](NavigationState& s) { s.editingDevice = device; });
}

void MainNavigation::tileOpenAction(const CameraDevice& device)
{
    change([&](NavigationState& s) {
        s.selectedDevice = device.id;
        // Monitor must go off because route ranks it above SingleDevice; a new selection turns
        // events, playback and analysis off in change.
        s.showMonitor = false;
    });
}

void MainNavigation::openPlaybackAt(const QString& camera, const QDateTime& time)
{
    change([&](NavigationState& s) {
        // The fresh QUuid makes this request differ from an earlier one with the same camera and
        // time.
        s.playbackSeek = PlaybackSeekRequest{camera, time, QUuid::createUuid()};
        s.showAnalysis = false;
        s.showEvents = false;
        s.showMonitor = false;
        s.showPlayback = true;
    });
}

void MainNavigation::eventMomentAction(const CameraDevice& device, const QDateTime& time)
{
    openPlaybackAt(device.name, time);
}

void MainNavigation::analysisMomentAction(const QString& camera, const QDateTime& time)
{
    openPlaybackAt(camera, time);
}

void MainNavigation::bannerOpenAction(const std::optional<CameraDevice>& device, const QDateTime& time)
{
    // Without a device, nothing changes.
    if (device)
        openPlaybackAt(device->name, time);
}

void MainNavigation::eventDeviceAction(const CameraDevice& device)
{
    change([&](NavigationState& s) {
        // The seek is dropped so a later playback opens without jumping to it.
        s.playbackSeek.reset();
        s.selectedDevice = device.id;
        s.showEvents = false;
        s.showMonitor = false;
    });
}

void MainNavigation::select(const std::optional<QUuid>& device)
{
    // Choosing the device already selected shows it too: a banner's "查看" opens playback
    // and leaves the selection as it was.
    change([&](NavigationState& s) { s.selectedDevice = device; }, device.has_value());
}

void MainNavigation::toggleSidebar()
{
    change([](NavigationState& s) { s.showSidebar = !s.showSidebar; });
}

void MainNavigation::dragSidebar(int pointerX)
{
    // The width is clamped to [200, 320]: x 150 gives 200, x 400 gives 320, x 250 stays 250.
    change([&](NavigationState& s) { s.sidebarWidth = std::min(std::max(kMinSidebarWidth, pointerX), kMaxSidebarWidth); });
}

void MainNavigation::closeAddSheet()
{
    change([](NavigationState& s) { s.showAddSheet = false; });
}

void MainNavigation::closeScanSheet()
{
    change([](NavigationState& s) { s.showScanSheet = false; });
}

void MainNavigation::closeLogSheet()
{
    change([](NavigationState& s) { s.showLogSheet = false; });
}

void MainNavigation::closeEditSheet()
{
    change([](NavigationState& s) { s.editingDevice.reset(); });
}

// The checks follow DetailScreen's order. A selected id missing from devices falls through to
// Overview, and the selection itself stays set.
DetailRoute MainNavigation::route(const QList<CameraDevice>& devices) const
{
    if (m_state.showEvents)
        return {DetailScreen::Events, std::nullopt};
    if (m_state.showPlayback)
        return {DetailScreen::Playback, std::nullopt};
    if (m_state.showAnalysis)
        return {DetailScreen::Analysis, std::nullopt};
    if (m_state.showMonitor)
        return {DetailScreen::Monitor, std::nullopt};
    if (m_state.selectedDevice) {
        const auto found = std::find_if(devices.begin(), devices.end(),
                                        [&](const CameraDevice& d) { return d.id == *m_state.selectedDevice; });
        if (found != devices.end())
            return {DetailScreen::SingleDevice, *found};
    }
    return {DetailScreen::Overview, std::nullopt};
}
