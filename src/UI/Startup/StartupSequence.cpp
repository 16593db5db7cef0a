/*
 * Ties the window's start-up work to its first show. As the window's child and event filter, it
 * calls start() once, which starts background services, runs the self-tests whose switches are on,
 * and after scaled delays runs device discovery, syncs the event monitor and may start the feature
 * test. Dependencies can replace the self-tests, discovery, event sync, switch inputs and time
 * scale. Scaled steps are owned by this object, and a close that leaves the window hidden deletes
 * it, so pending steps go with it.
 */
#include "UI/Startup/StartupSequence.h"

#include "Analysis/AnalysisRefreshSelfTest.h"
#include "Backend/BackendHealthMonitor.h"
#include "Events/EventMonitor.h"
#include "Voice/WakeWordDetector.h"
#include "Log/LogCenter.h"
#include "Devices/DeviceStore.h"
#include "UI/Startup/AddFlowSelfTest.h"
#include "UI/Startup/FeatureSelfTest.h"
#include "UI/Startup/FullScreenSelfTest.h"
#include "UI/MainWindow/MainView.h"
#include "UI/Common/ScaledDelay.h"
#include "UI/Voice/SpokenReply.h"
#include "UI/Startup/UISnapshotSelfTest.h"
#include "UI/Startup/VoiceActions.h"
#include "Player/FrameWatchdogSelfTest.h"
#include "UI/EventDetail/EventDialogSelfTest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>

#include <memory>

namespace {

// Runs a test object's run(…) and lets the object go once it is done.
template <typename Test, typename... Args>
void runOnce(Test* test, StartupSequence::Done done, Args&&... args)
{
    // The arguments come before the completion callback, matching run(ip, done) and run(done); the
    // test object is freed with deleteLater from inside its own callback.
    test->run(std::forward<Args>(args)..., [test, done = std::move(done)] {
        test->deleteLater();
        if (done)
            done();
    });
}

}  // namespace

StartupSequence::StartupSequence(MainView& window)
    : StartupSequence(window, Dependencies{})
{
}

StartupSequence::StartupSequence(MainView& window, Dependencies dependencies)
    : QObject(&window)
    , m_window(window)
    , m_deps(std::move(dependencies))
{
    SpokenReply::Options replyOptions;
    replyOptions.environment = m_deps.switches.environment;
    replyOptions.timeScale = m_deps.timeScale;
    m_replies = new SpokenReply(replyOptions, this);
    m_voice = new VoiceActions(window, *m_replies, m_deps.timeScale, this);
    // An injected set replaces all real tests at once; each member is checked before use, so an
    // empty one turns that test off.
    m_tests = m_deps.selfTests ? *m_deps.selfTests : realSelfTests();
    window.installEventFilter(this);
    // A window already shown sends no further Show event, so start is queued to the next
    // event-loop turn instead.
    if (window.isVisible())
        QTimer::singleShot(0, this, &StartupSequence::start);
}

StartupSequence::~StartupSequence() = default;

bool StartupSequence::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window) {
        if (event->type() == QEvent::Show) {
            // start() guards itself, so later shows after a hide do nothing.
            start();
        } else if (event->type() == QEvent::Close) {
            // Only a close that went through ends the window's pending steps.
            QTimer::singleShot(0, this, [this] {
                // Checked one loop turn later because the window is still visible while its Close
                // event is being filtered, and an ignored close keeps it visible.
                if (!m_window.isVisible())
                    deleteLater();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

StartupSequence::SelfTests StartupSequence::realSelfTests()
{
    SelfTests tests;
    tests.fullScreen = [this](bool clearFlag) {
        // This sequence is the owner, so the steps stop when it is deleted; no done callback is
        // passed.
        FullScreenSelfTest::run(*this, m_window.fullscreen(), clearFlag, {m_deps.switches, m_deps.timeScale, {}});
    };
    tests.analysisRefresh = [this](const LineLog& log, const Done& done) {
        // A pool thread with a settings object of its own keeps the window answering; the
        // log centre takes lines from any thread.
        QThreadPool::globalInstance()->start(
            [switches = m_deps.switches, log, done, self = QPointer<StartupSequence>(this)] {
                if (const std::unique_ptr<QSettings> settings = switches.openSettings()) {
                    AnalysisRefreshSelfTest::run(log, *settings);
                    // Syncing writes the test's changes out before the thread's own settings
                    // object is destroyed.
                    settings->sync();
                }
                if (done)
                    QMetaObject::invokeMethod(qApp, [self, done] {
                        if (self)
                            done();
                    });
            });
    };
    tests.eventDialog = [](const LineLog& log, const Done& done) { EventDialogSelfTest::run(log, done); };
    tests.frameWatchdog = [](const LineLog& log, const Done& done) {
        // Runs synchronously, so done follows at once.
        FrameWatchdogSelfTest::run(log);
        if (done)
            done();
    };
    tests.uiSnapshot = [this](Done done) {
        // Test objects are children of this sequence, so an unfinished one is destroyed along with
        // it.
        runOnce(new UISnapshotSelfTest(m_window, {m_deps.snapshotFolder, m_deps.timeScale}, this), std::move(done));
    };
    tests.feature = [this](Done done) {
        runOnce(new FeatureSelfTest(m_window.store(), {m_deps.switches, m_deps.timeScale}, this), std::move(done));
    };
    tests.addFlow = [this](const QString& ip, Done done) {
        runOnce(new AddFlowSelfTest(m_window.store(), {m_deps.timeScale}, this), std::move(done), ip);
    };
    return tests;
}

void StartupSequence::start()
{
    if (m_started)
        return;
    m_started = true;
    // Order matters only in that the full-screen test, when on, keeps the three line tests from
    // starting; the other tasks run regardless.
    runStartupBlock();
    runSnapshotTask();
    runDiscoveryTask();
    runAddFlowTask();
}

void StartupSequence::runStartupBlock()
{
    BackendHealthMonitor::shared().start();
    m_voice->connectToVoiceSession();
    WakeWordDetector::shared().prepare();

    const SwitchReading fullScreen = SelfTestSwitches::read(SelfTest::FullScreen, m_deps.switches);
    if (fullScreen.on && m_tests.fullScreen) {
        // flagWasSet tells the test whether to remove its flag at the end; returning here skips
        // the line tests.
        m_tests.fullScreen(fullScreen.flagWasSet);
        return;
    }
    startLineTest(SelfTest::EventDialog, QStringLiteral("自测/事件详情"), m_tests.eventDialog);
    startLineTest(SelfTest::AnalysisRefresh, QStringLiteral("自测/分析刷新"), m_tests.analysisRefresh);
    startLineTest(SelfTest::FrameWatchdog, QStringLiteral("自测/帧看门狗"), m_tests.frameWatchdog);
}

void StartupSequence::startLineTest(SelfTest test, const QString& category, const std::function<void(LineLog, Done)>& runner)
{
    if (!runner)
        return;
    const SwitchReading reading = SelfTestSwitches::read(test, m_deps.switches);
    if (!reading.on)
        return;
    // The flag is written false before the test runs, so it is spent even if the test never
    // finishes; a switch from the environment or arguments writes nothing.
    if (reading.flagWasSet)
        SelfTestSwitches::setFlagFalse(test, m_deps.switches);
    LogCenter::shared().info(category, QStringLiteral("开始自测"));
    // An empty done: line tests are started and not waited on.
    runner([category](const QString& line) { LogCenter::shared().info(category, line); }, {});
}

void StartupSequence::runSnapshotTask()
{
    const SwitchReading reading = SelfTestSwitches::read(SelfTest::UISnapshot, m_deps.switches);
    if (!reading.on || !m_tests.uiSnapshot)
        return;
    m_tests.uiSnapshot([this, flagWasSet = reading.flagWasSet] {
        // The snapshot test removes its flag afterwards instead of writing false first, and only
        // when the flag is what switched it on.
        if (flagWasSet)
            SelfTestSwitches::removeFlag(SelfTest::UISnapshot, m_deps.switches);
    });
}

void StartupSequence::runDiscoveryTask()
{
    using std::chrono::milliseconds;
    // Discovery starts after kDiscoveryDelayMs and the sync follows kSyncDelayMs after discovery
    // ends, both times the scale.
    afterScaled(this, m_deps.timeScale, milliseconds(kDiscoveryDelayMs), [this] {
        discover([this] {
            afterScaled(this, m_deps.timeScale, milliseconds(kSyncDelayMs), [this] {
                const QList<CameraDevice> devices = m_window.store().devices();
                if (m_deps.syncEvents)
                    m_deps.syncEvents(devices);
                else
                    EventMonitor::shared().sync(devices);
                // The feature switch is read only now, after the sync, and no done is given; the
                // test removes its own flag when it finishes.
                if (SelfTestSwitches::read(SelfTest::Feature, m_deps.switches).on && m_tests.feature)
                    m_tests.feature({});
            });
        });
    });
}

void StartupSequence::discover(Done next)
{
    // Discovery may outlive the window; its end then leads nowhere.
    Done done = [self = QPointer<StartupSequence>(this), next = std::move(next)] {
        if (self)
            next();
    };
    // An injected discovery receives the guarded callback, not the bare one.
    if (m_deps.discover)
        return m_deps.discover(std::move(done));
    DeviceStore& store = m_window.store();
    if (store.isLoadingCredentials()) {
        // The devices known to be added are the loaded list's: wait for it to be whole.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(&store, &DeviceStore::credentialsLoaded, this, [this, connection, next = std::move(done)] {
            // The connection drops itself on first use through the shared pointer it captures,
            // then discovery is retried with the already guarded callback.
            QObject::disconnect(*connection);
            discover(next);
        });
        return;
    }
    // A store that is not scanning after being asked means nothing is pending, so the chain goes
    // on at once.
    store.autoDiscover(true);
    if (!store.isScanning())
        return done();
    // Also a run that was already going when this one was asked for counts.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&store, &DeviceStore::isScanningChanged, this, [connection, done](bool scanning) {
        // Only the change to not scanning ends the wait; the connection is dropped after the first
        // such signal.
        if (scanning)
            return;
        QObject::disconnect(*connection);
        done();
    });
}

void StartupSequence::runAddFlowTask()
{
    const std::optional<QString> target = SelfTestSwitches::addFlowTarget(m_deps.switches);
    // Runs only for a valid IPv4 target; addFlowTarget has already logged any invalid value.
    if (target && m_tests.addFlow)
        m_tests.addFlow(*target, {});
}
