#pragma once

#include "Core/CameraDevice.h"
#include "UI/Startup/SelfTestSwitches.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class MainView;
class SpokenReply;
class VoiceActions;

// What a main window starts when it is first shown: the health monitor, spoken commands
// for this window, the voice session; the self-test switches; and three long-lived tasks
// (UI snapshots; start-up discovery, the first event-subscription sync and the feature
// test; the add-flow test). Everything is bound to the window: closing it ends every
// pending step. GUI thread.
class StartupSequence : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void()>;
    using LineLog = std::function<void(const QString& line)>;

    // How each self-test is started; a null runner means the test is not part of this
    // build, so its switch is left as it is.
    struct SelfTests {
        std::function<void(bool clearFlag)> fullScreen;
        std::function<void(LineLog, Done)> eventDialog;
        std::function<void(LineLog, Done)> analysisRefresh;
        std::function<void(LineLog, Done)> frameWatchdog;
        std::function<void(Done)> uiSnapshot;
        std::function<void(Done)> feature;
        std::function<void(const QString& ip, Done)> addFlow;
    };

    struct Dependencies {
        SwitchInputs switches = SwitchInputs::process();
        double timeScale = 1.0;  // every wait of the sequence and of its tests
        // One LAN discovery skipping known hosts; done once it has finished. Null = the
        // window's DeviceStore::autoDiscover(true).
        std::function<void(Done)> discover;
        // Null = EventMonitor::shared().sync.
        std::function<void(const QList<CameraDevice>&)> syncEvents;
        std::optional<SelfTests> selfTests;  // none = the real tests on this window
        QString snapshotFolder = QStringLiteral("/tmp");
    };

    static constexpr int kDiscoveryDelayMs = 3000;
    static constexpr int kSyncDelayMs = 8000;

    // Runs when window is first shown (at once when it is already visible).
    explicit StartupSequence(MainView& window);
    StartupSequence(MainView& window, Dependencies dependencies);
    ~StartupSequence() override;

    VoiceActions& voiceActions() const { return *m_voice; }
    SpokenReply& spokenReply() const { return *m_replies; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    void runStartupBlock();
    void startLineTest(SelfTest test, const QString& category, const std::function<void(LineLog, Done)>& runner);
    void runSnapshotTask();
    void runDiscoveryTask();
    void runAddFlowTask();
    void discover(Done done);
    SelfTests realSelfTests();

    MainView& m_window;
    Dependencies m_deps;
    SelfTests m_tests;
    SpokenReply* m_replies;
    VoiceActions* m_voice;
    bool m_started = false;
};
