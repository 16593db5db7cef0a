/*
 * Drives MainNavigation, the state behind the main window's screen choice, through scripted
 * actions and reactions, then checks which DetailScreen route() picks and which device stays
 * selected. A table of cases covers the single transitions, and an exhaustive run over every
 * three-step sequence of the thirteen actions checks that at most one screen flag is ever set.
 * Further tests cover seek requests that count as new on each repetition, sidebar width clamping
 * and visibility, and a selection whose device is no longer in the list.
 */
#include "UI/MainWindow/MainNavigation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Only the name is set; every step and every expected selection refer to kCam.id, so they agree
// whatever value that id holds.
const CameraDevice kCam = [] {
    CameraDevice device;
    device.name = QStringLiteral("客厅");
    return device;
}();
// One fixed instant, so the seek requests built from it can be compared by camera and moment.
const QDateTime kMoment = QDateTime::fromSecsSinceEpoch(1'700'000'000);

using Step = std::function<void(MainNavigation&)>;

// One scenario: the steps run in order on a fresh navigation, then the routed screen and the
// remaining selection are compared with the expected ones.
struct Case {
    std::string name;
    std::vector<Step> steps;
    DetailScreen expected;
    std::optional<QUuid> selection;
};

// Counts the screen flags that are set; the rule under test is that two are never set together,
// while zero is allowed.
int screenFlags(const NavigationState& s)
{
    return int(s.showMonitor) + int(s.showEvents) + int(s.showPlayback) + int(s.showAnalysis);
}

const Step monitorToggle = [](MainNavigation& n) { n.monitorToggle(); };
const Step monitor = [](MainNavigation& n) { n.monitorAction(); };
const Step events = [](MainNavigation& n) { n.eventsAction(); };
const Step playback = [](MainNavigation& n) { n.playbackAction(); };
const Step analysis = [](MainNavigation& n) { n.analysisAction(); };
// Selects by id only, unlike tileOpen, which hands over the whole device.
const Step selectCam = [](MainNavigation& n) { n.select(kCam.id); };
const Step tileOpen = [](MainNavigation& n) { n.tileOpenAction(kCam); };
const Step eventMoment = [](MainNavigation& n) { n.eventMomentAction(kCam, kMoment); };
const Step eventDevice = [](MainNavigation& n) { n.eventDeviceAction(kCam); };
const Step analysisMoment = [](MainNavigation& n) { n.analysisMomentAction(QStringLiteral("车库"), kMoment); };
const Step bannerOpen = [](MainNavigation& n) { n.bannerOpenAction(kCam, kMoment); };
// A banner whose device is gone passes no device; the cases expect it to leave both screen and
// selection as they were.
const Step bannerOpenGone = [](MainNavigation& n) { n.bannerOpenAction(std::nullopt, kMoment); };
const Step overviewMonitor = [](MainNavigation& n) { n.overviewMonitorAction(); };

}  // namespace

TEST(MainNavigation, ActionsAndReactionsPickTheScreen)
{
    // Example: "grid off after selecting" runs selectCam under the default grid, which keeps
    // Monitor but stores the id, so the toggle that follows routes to SingleDevice with the id
    // still selected.
    const std::vector<Case> cases = {
        {"new window shows the grid", {}, DetailScreen::Monitor, std::nullopt},
        {"grid toggled off without selection shows the overview", {monitorToggle}, DetailScreen::Overview, std::nullopt},
        {"selecting under the grid keeps the grid", {selectCam}, DetailScreen::Monitor, kCam.id},
        {"grid off after selecting shows the device", {selectCam, monitorToggle}, DetailScreen::SingleDevice, kCam.id},
        {"grid back on clears the selection", {selectCam, monitorToggle, monitorToggle}, DetailScreen::Monitor, std::nullopt},
        {"sidebar grid entry clears the selection", {tileOpen, monitor}, DetailScreen::Monitor, std::nullopt},
        {"events from anywhere", {tileOpen, events}, DetailScreen::Events, std::nullopt},
        {"playback from analysis", {analysis, playback}, DetailScreen::Playback, std::nullopt},
        {"analysis from playback", {playback, analysis}, DetailScreen::Analysis, std::nullopt},
        {"grid toggle from analysis turns analysis off", {analysis, monitorToggle}, DetailScreen::Monitor, std::nullopt},
        {"grid toggle from events turns the grid on", {events, monitorToggle}, DetailScreen::Monitor, std::nullopt},
        {"tile opens the device", {tileOpen}, DetailScreen::SingleDevice, kCam.id},
        {"selecting in analysis turns analysis off", {analysis, selectCam}, DetailScreen::SingleDevice, kCam.id},
        {"selecting in events turns events off", {events, selectCam}, DetailScreen::SingleDevice, kCam.id},
        {"event moment opens playback", {events, eventMoment}, DetailScreen::Playback, std::nullopt},
        {"event device opens the live picture", {events, eventDevice}, DetailScreen::SingleDevice, kCam.id},
        {"analysis moment opens playback", {analysis, analysisMoment}, DetailScreen::Playback, std::nullopt},
        {"banner open beats the selected device", {tileOpen, bannerOpen}, DetailScreen::Playback, kCam.id},
        {"banner of a deleted device changes nothing", {tileOpen, bannerOpenGone}, DetailScreen::SingleDevice, kCam.id},
        {"choosing the device a banner left selected shows it", {tileOpen, bannerOpen, selectCam}, DetailScreen::SingleDevice,
         kCam.id},
        {"overview button turns the grid on", {monitorToggle, overviewMonitor}, DetailScreen::Monitor, std::nullopt},
    };
    // Each case starts from a new navigation, and the flag rule is checked after every step, not
    // only at the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainNavigation navigation;
        for (const Step& step : c.steps) {
            step(navigation);
            EXPECT_LE(screenFlags(navigation.state()), 1);
        }
        // route() takes the current device list; passing kCam keeps the selection valid, whereas
        // the stale-selection test passes an empty list.
        EXPECT_EQ(navigation.route({kCam}).screen, c.expected);
        EXPECT_EQ(navigation.state().selectedDevice, c.selection);
    }
}

TEST(MainNavigation, EveryActionSequenceKeepsAtMostOneScreenFlag)
{
    const std::vector<Step> all = {monitorToggle, monitor,     events,        playback,       analysis,
                                   selectCam,     tileOpen,    eventMoment,   eventDevice,    analysisMoment,
                                   bannerOpen,    bannerOpenGone, overviewMonitor};
    // All 13³ = 2197 orderings of three actions, each on a new navigation; ASSERT stops at the
    // first offender and the message prints its three indexes.
    for (size_t a = 0; a < all.size(); ++a) {
        for (size_t b = 0; b < all.size(); ++b) {
            for (size_t c = 0; c < all.size(); ++c) {
                MainNavigation navigation;
                all[a](navigation);
                all[b](navigation);
                all[c](navigation);
                ASSERT_LE(screenFlags(navigation.state()), 1) << a << ' ' << b << ' ' << c;
            }
        }
    }
}

TEST(MainNavigation, SeekRequests)
{
    MainNavigation navigation;
    navigation.eventMomentAction(kCam, kMoment);
    // A seek request names the camera and the moment; asking again for the same pair must give a
    // request that differs by nonce, so the playback screen applies it a second time.
    const auto first = navigation.state().playbackSeek;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->camera, kCam.name);
    EXPECT_EQ(first->moment, kMoment);

    navigation.eventMomentAction(kCam, kMoment);
    const auto second = navigation.state().playbackSeek;
    ASSERT_TRUE(second);
    EXPECT_NE(first, second) << "a repeated request must count as new";
    EXPECT_NE(first->nonce, second->nonce);

    // Opening playback from the toolbar drops any pending seek.
    navigation.playbackAction();
    EXPECT_FALSE(navigation.state().playbackSeek) << "the toolbar opens playback without seeking";
    // analysisMomentAction sets a fresh request, and eventDeviceAction, which goes to the live
    // picture, must clear it again.
    navigation.analysisMomentAction(QStringLiteral("车库"), kMoment);
    navigation.eventDeviceAction(kCam);
    EXPECT_FALSE(navigation.state().playbackSeek);
}

TEST(MainNavigation, SidebarWidthAndVisibility)
{
    MainNavigation navigation;
    EXPECT_EQ(navigation.state().sidebarWidth, 240);
    // Pairs of drag position and expected width, starting from 240: widths are kept within
    // 200..320, so -50 and 0 give 200, 257 stays 257 and 5000 gives 320.
    const std::pair<int, int> drags[] = {{-50, 200}, {0, 200}, {200, 200}, {257, 257}, {320, 320}, {5000, 320}};
    for (const auto& [x, width] : drags) {
        navigation.dragSidebar(x);
        EXPECT_EQ(navigation.state().sidebarWidth, width) << x;
    }
    // With the argument true the sidebar reports hidden even though it is toggled on; after
    // toggleSidebar it is hidden with false as well.
    EXPECT_TRUE(navigation.sidebarVisible(false));
    EXPECT_FALSE(navigation.sidebarVisible(true));
    navigation.toggleSidebar();
    EXPECT_FALSE(navigation.sidebarVisible(false));
}

TEST(MainNavigation, StaleSelectionFallsBackToOverview)
{
    MainNavigation navigation;
    navigation.tileOpenAction(kCam);
    // With an empty device list the selected id matches nothing, so route() falls back to the
    // overview while the state keeps the id.
    EXPECT_EQ(navigation.route({}).screen, DetailScreen::Overview);
    EXPECT_EQ(navigation.state().selectedDevice, kCam.id) << "the stale id stays until something changes it";
}
