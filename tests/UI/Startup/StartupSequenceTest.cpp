// The start-up of a main window: which self-test each switch starts, which flags are
// cleared when, the timing of discovery and the first subscription sync, and that a
// closed window ends its pending steps.
#include "Log/LogCenter.h"
#include "support/LogProbe.h"
#include "StartupTestKit.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

constexpr double kFastScale = 0.005;  // 3 s + 8 s become 55 ms

// Records which tests start, and finishes each at once.
struct Recorder {
    // Test names in start order; the full-screen test also records its clearFlag as 0 or 1.
    QStringList started;

    // Each fake records its name and calls done at once when given one, so the sequence never
    // waits on a test. The line tests also write one line through the log they receive, which the
    // category test below reads back.
    StartupSequence::SelfTests tests()
    {
        StartupSequence::SelfTests t;
        t.fullScreen = [this](bool clearFlag) { started << QStringLiteral("fullScreen(%1)").arg(int(clearFlag)); };
        auto lineTest = [this](const char* name) {
            return [this, name](const StartupSequence::LineLog& log, const StartupSequence::Done& done) {
                started << QString::fromLatin1(name);
                log(QStringLiteral("line of ") + QString::fromLatin1(name));
                if (done)
                    done();
            };
        };
        t.eventDialog = lineTest("eventDialog");
        t.analysisRefresh = lineTest("analysisRefresh");
        t.frameWatchdog = lineTest("frameWatchdog");
        t.uiSnapshot = [this](const StartupSequence::Done& done) {
            started << QStringLiteral("uiSnapshot");
            if (done)
                done();
        };
        t.feature = [this](const StartupSequence::Done& done) {
            started << QStringLiteral("feature");
            if (done)
                done();
        };
        t.addFlow = [this](const QString& ip, const StartupSequence::Done& done) {
            started << QStringLiteral("addFlow(%1)").arg(ip);
            if (done)
                done();
        };
        return t;
    }
};

// Same as the real-test setup, except that selfTests is replaced by the recorder's fakes.
StartupSequence::Dependencies fakeDependencies(const FakeSwitches& switches, Recorder& recorder, double scale)
{
    StartupSequence::Dependencies deps;
    deps.switches = switches.inputs();
    deps.timeScale = scale;
    deps.discover = [](const StartupSequence::Done& done) { done(); };
    deps.syncEvents = [](const QList<CameraDevice>&) {};
    deps.selfTests = recorder.tests();
    return deps;
}

}  // namespace

TEST(StartupSequence, SwitchesStartTheirTestsAndClearTheirFlags)
{
    using Env = QMap<QString, QString>;
    using Flags = QMap<QString, bool>;
    struct Case {
        const char* what;
        Env environment;
        QStringList arguments;
        Flags flagsBefore;
        QStringList started;
        QMap<QString, QVariant> flagsAfter;  // invalid QVariant: key absent
    };
    // A program path without any switch text, so only the case's own inputs can start a test.
    const QString program = QStringLiteral("/usr/bin/vistrel");
    const QVariant absent;
    // Only the keys listed in flagsAfter are checked. In the full-screen flag case, fullScreen(1)
    // means the test clears its own flag later, so both flags still read true here. The event
    // dialog flag stays true as well, because full screen runs alone.
    const QList<Case> cases{
        {"no switch", {}, {program}, {}, {}, {{"FSSelfTest", absent}, {"AsrDialogSelfTest", absent}}},
        {"full screen by variable runs alone",
         {{"VTL_FS_SELFTEST", "1"}, {"VTL_ASR_SELFTEST", "1"}, {"VTL_FRAME_WATCHDOG_SELFTEST", "1"}},
         {program}, {}, {"fullScreen(0)"}, {}},
        {"full screen by an argument containing the text", {}, {program, "--fs-selftest"}, {}, {"fullScreen(0)"}, {}},
        {"full screen by the program path", {}, {"/opt/fs-selftest-now/vistrel"}, {}, {"fullScreen(0)"}, {}},
        {"full screen by its flag, which the test itself removes later",
         {}, {program}, {{"FSSelfTest", true}, {"AsrDialogSelfTest", true}}, {"fullScreen(1)"},
         {{"FSSelfTest", true}, {"AsrDialogSelfTest", true}}},
        {"only exactly 1 switches on",
         {{"VTL_FS_SELFTEST", "true"}, {"VTL_ASR_SELFTEST", "1.0"}, {"VTL_ANALYSIS_SELFTEST", " 1"},
          {"VTL_PTZ_SELFTEST", "yes"}, {"VTL_UI_SHOT", "01"}},
         {program}, {}, {}, {}},
        {"event dialog flag is written false as it starts", {}, {program}, {{"AsrDialogSelfTest", true}},
         {"eventDialog"}, {{"AsrDialogSelfTest", false}}},
        {"the three block tests side by side, variables leave flags alone",
         {{"VTL_ASR_SELFTEST", "1"}, {"VTL_ANALYSIS_SELFTEST", "1"}, {"VTL_FRAME_WATCHDOG_SELFTEST", "1"}},
         {program}, {}, {"eventDialog", "analysisRefresh", "frameWatchdog"},
         {{"AsrDialogSelfTest", absent}, {"AnalysisRefreshSelfTest", absent}, {"FrameWatchdogSelfTest", absent}}},
        {"watchdog and analysis flags", {}, {program},
         {{"FrameWatchdogSelfTest", true}, {"AnalysisRefreshSelfTest", true}}, {"analysisRefresh", "frameWatchdog"},
         {{"FrameWatchdogSelfTest", false}, {"AnalysisRefreshSelfTest", false}}},
        {"UI snapshots by flag and variable: key removed after the run", {{"VTL_UI_SHOT", "1"}}, {program},
         {{"UISelfTest", true}}, {"uiSnapshot"}, {{"UISelfTest", absent}}},
        {"UI snapshots by variable only: key untouched", {{"VTL_UI_SHOT", "1"}}, {program}, {{"UISelfTest", false}},
         {"uiSnapshot"}, {{"UISelfTest", false}}},
        {"feature test by argument, after discovery and sync", {}, {program, "-ptz-selftest"}, {}, {"feature"}, {}},
        {"feature test by flag (removed by the test, not here)", {}, {program}, {{"PTZSelfTest", true}},
         {"feature"}, {{"PTZSelfTest", true}}},
        {"add flow with an IPv4 address", {{"VTL_ADD_SELFTEST", "127.0.0.1"}}, {program}, {}, {"addFlow(127.0.0.1)"}, {}},
        {"add flow empty", {{"VTL_ADD_SELFTEST", ""}}, {program}, {}, {}, {}},
        {"add flow with a name", {{"VTL_ADD_SELFTEST", "cam.local; rm -rf /"}}, {program}, {}, {}, {}},
        {"add flow with an out-of-range address", {{"VTL_ADD_SELFTEST", "300.1.1.1"}}, {program}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSwitches switches;
        switches.environment = c.environment;
        switches.arguments = c.arguments;
        for (auto it = c.flagsBefore.begin(); it != c.flagsBefore.end(); ++it)
            switches.settings()->setValue(it.key(), it.value());
        Recorder recorder;
        TestWindow window;
        // kFastScale turns the discovery and sync waits into about 55 ms in all.
        new StartupSequence(*window.view, fakeDependencies(switches, recorder, kFastScale));
        window.view->show();
        // The expected tests, however slow the machine; then a moment for any unexpected one.
        vtltest::waitUntil([&] { return recorder.started.size() >= c.started.size(); }, std::chrono::seconds(60));
        // A further 250 ms gives any test that should not start a chance to show up.
        vtltest::spinFor(std::chrono::milliseconds(250));
        EXPECT_EQ(recorder.started, QStringList(c.started));
        const auto settings = switches.settings();
        for (auto it = c.flagsAfter.begin(); it != c.flagsAfter.end(); ++it) {
            // An invalid QVariant requires the key to be absent; a valid one requires it present
            // with an equal boolean.
            EXPECT_EQ(settings->contains(it.key()), it.value().isValid()) << it.key().toStdString();
            if (it.value().isValid()) {
                EXPECT_EQ(settings->value(it.key()).toBool(), it.value().toBool()) << it.key().toStdString();
            }
        }
    }
}

TEST(StartupSequence, WhatTheSwitchesLogUnderTheirCategories)
{
    struct Case {
        const char* variable;
        const char* value;
        const char* category;
        QStringList lines;
    };
    // Each line test logs a start line and then its own line. A name in place of an IPv4 address
    // makes the add flow log only a rejection line.
    const QList<Case> cases{
        {"VTL_FRAME_WATCHDOG_SELFTEST", "1", "自测/帧看门狗", {"开始自测", "line of frameWatchdog"}},
        {"VTL_ASR_SELFTEST", "1", "自测/事件详情", {"开始自测", "line of eventDialog"}},
        {"VTL_ADD_SELFTEST", "camera.local", "添加自测", {"VTL_ADD_SELFTEST 不是 IPv4 地址，已忽略：camera.local"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        FakeSwitches switches;
        switches.environment = {{c.variable, c.value}};
        Recorder recorder;
        TestWindow window;
        LogProbe probe(QString::fromUtf8(c.category));
        new StartupSequence(*window.view, fakeDependencies(switches, recorder, kFastScale));
        window.view->show();
        // Waits for the exact line count before comparing the text.
        EXPECT_TRUE(vtltest::waitUntil([&] { return probe.messages().size() == c.lines.size(); }));
        EXPECT_EQ(probe.messages(), c.lines);
    }
}

TEST(StartupSequence, DiscoveryThreeSecondsInThenSyncEightSecondsAfterItEnds)
{
    constexpr double scale = 0.1;  // 300 ms and 800 ms
    // The fake discovery ends 250 ms after it starts, so the sync delay is measured from that end,
    // not from the start.
    constexpr qint64 discoveryRunsMs = 250;
    FakeSwitches switches;
    Recorder recorder;
    TestWindow window;
    const CameraDevice camera = makeDevice(QStringLiteral("门口"));
    window.view->store().add(camera);

    QElapsedTimer clock;
    qint64 discoveryAt = -1, discoveryEndedAt = -1, syncAt = -1;
    QList<CameraDevice> synced;
    int discoveries = 0;
    auto deps = fakeDependencies(switches, recorder, scale);
    deps.discover = [&](StartupSequence::Done done) {
        ++discoveries;
        discoveryAt = clock.elapsed();
        // done is captured by value because discover returns long before the timer fires.
        QTimer::singleShot(discoveryRunsMs, [&, done] {
            discoveryEndedAt = clock.elapsed();
            done();
        });
    };
    deps.syncEvents = [&](const QList<CameraDevice>& devices) {
        syncAt = clock.elapsed();
        synced = devices;
    };
    new StartupSequence(*window.view, std::move(deps));
    // The clock starts just before show, so discoveryAt measures time since the window was shown.
    clock.start();
    window.view->show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return syncAt >= 0; }));
    // Timers may fire a little early (coarse timers); how late depends on the machine.
    EXPECT_GE(discoveryAt, 270);
    EXPECT_GE(syncAt - discoveryEndedAt, 720);
    // The sync receives the store's current device list.
    EXPECT_EQ(synced, window.view->store().devices());
    EXPECT_EQ(discoveries, 1);
    // Showing the window again starts nothing again.
    window.view->hide();
    window.view->show();
    vtltest::spinFor(std::chrono::milliseconds(500));
    EXPECT_EQ(discoveries, 1);
}

TEST(StartupSequence, ClosingTheWindowEndsItsPendingSteps)
{
    // The window closes at a step the test reaches by an event, never by waiting: at once,
    // from inside a discovery that is still running, or from inside one that has just
    // ended (the sync is then 8 s × scale away; the teardown takes two event-loop turns).
    enum class CloseAt { BeforeDiscovery, DiscoveryRunning, DiscoveryEnded };
    struct Case {
        const char* what;
        CloseAt closeAt;
        double scale;
        bool discovered;
    };
    // Scale 1000 puts discovery 3000 s away, so the close comes first. At 0.1, discovery starts
    // within 300 ms. At 3, the sync lands 24 s after discovery ends, far beyond the teardown.
    const Case cases[] = {
        {"before discovery", CloseAt::BeforeDiscovery, 1000, false},
        {"while discovery runs", CloseAt::DiscoveryRunning, 0.1, true},
        {"between discovery and sync", CloseAt::DiscoveryEnded, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSwitches switches;
        // The PTZ variable would start the feature test after the sync; the recorder has to stay
        // empty.
        switches.environment = {{"VTL_PTZ_SELFTEST", "1"}};
        Recorder recorder;
        TestWindow window;
        bool discovered = false, synced = false;
        // Holds the done callback of a discovery that the close interrupted.
        StartupSequence::Done pendingDiscovery;
        auto deps = fakeDependencies(switches, recorder, c.scale);
        deps.discover = [&](StartupSequence::Done done) {
            discovered = true;
            // Here done runs before the close, so the sync timer is already armed when the window
            // closes.
            if (c.closeAt == CloseAt::DiscoveryEnded) {
                done();
                window.view->close();
            } else {
                pendingDiscovery = done;
                window.view->close();
            }
        };
        deps.syncEvents = [&](const QList<CameraDevice>&) { synced = true; };
        // The QPointer turns null once the sequence is destroyed, which the wait below relies on.
        const QPointer<StartupSequence> sequence = new StartupSequence(*window.view, std::move(deps));
        window.view->show();
        if (c.closeAt == CloseAt::BeforeDiscovery)
            window.view->close();
        // Gone with its timers: nothing it had pending can run any more.
        ASSERT_TRUE(vtltest::waitUntil([&] { return sequence.isNull(); }, std::chrono::seconds(60)));
        EXPECT_EQ(discovered, c.discovered);
        // Finishing the kept discovery after the sequence is gone must start nothing.
        if (pendingDiscovery)
            pendingDiscovery();  // a discovery that ends after the window: nothing follows
        // Lets anything queued by that late call run before the checks.
        QCoreApplication::processEvents();
        EXPECT_FALSE(synced);
        EXPECT_TRUE(recorder.started.isEmpty());
    }
}
