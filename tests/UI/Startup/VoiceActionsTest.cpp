// Spoken commands: what each one logs and answers, which camera a spoken name selects,
// and what the handler does to its own window.
#include "Voice/CommandSpeechRecognizer.h"
#include "Voice/WakeWordDetector.h"
#include "../../Voice/VoiceFakes.h"
#include "support/LogProbe.h"
#include "StartupTestKit.h"
#include "UI/Common/FullScreenController.h"
#include "UI/Voice/SpokenReply.h"
#include "UI/Startup/VoiceActions.h"
#include "UI/Voice/VoiceCommands.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

// Builds one device per name with makeDevice, keeping the given order, because several
// resolveCamera cases below expect the earliest matching device in list order to win.
QList<CameraDevice> devicesNamed(const QStringList& names)
{
    QList<CameraDevice> devices;
    for (const QString& name : names)
        devices << makeDevice(name);
    return devices;
}

}  // namespace

// Each row gives a device list, a spoken name and the expected device index. A spoken name matches
// when it contains a device name or a device name contains it. The alias row is reached only when
// no name matches either way: "阳台摄像头" neither contains "二楼阳台" nor is contained by it, yet index 1
// is expected. Empty names never match on either side.
TEST(VoiceCommands, ResolvesSpokenNamesByContainmentThenTheBalconyAlias)
{
    struct Case {
        const char* what;
        QStringList devices;
        QString spoken;
        // std::nullopt means resolveCamera must find nothing.
        std::optional<int> expected;  // index into devices
    };
    const QList<Case> cases{
        {"spoken part of a name", {"客厅摄像头"}, "客厅", 0},
        {"spoken contains the name", {"客厅"}, "客厅监控", 0},
        {"first in list order wins", {"卧室", "客厅一", "客厅二"}, "客厅", 1},
        {"Latin letters ignore case", {"Garage Cam"}, "garage", 0},
        {"enabled or not, containment first", {"阳台花园", "二楼阳台"}, "阳台", 0},
        {"alias when nothing contains", {"卧室", "二楼阳台"}, "阳台摄像头", 1},
        {"alias without its device", {"卧室", "一楼阳台"}, "阳台摄像头", std::nullopt},
        {"no match at all", {"卧室"}, "车库", std::nullopt},
        {"an empty device name never matches", {"", "客厅"}, "客厅", 1},
        {"an empty spoken name never matches", {"客厅"}, "", std::nullopt},
        {"empty list", {}, "客厅", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<CameraDevice> devices = devicesNamed(c.devices);
        const std::optional<CameraDevice> found = VoiceCommands::resolveCamera(devices, c.spoken);
        // This is an ASSERT so that a mismatch ends the test before the next line reads
        // devices[*c.expected] with no expected index.
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            // The match is judged by id alone.
            EXPECT_EQ(found->id, devices[*c.expected].id);
        }
    }
}

// Each WakeAction maps to a fixed log level, log line, spoken answer, and whether a camera is
// chosen. An empty camera name is a warning that lists the existing names joined by "、", not the
// "no camera named" info case. "门口的" resolves by containment, and the log line uses the device's
// own name "门口", not the spoken words. An empty plate leaves its slot blank, which puts two spaces
// in the answer.
TEST(VoiceCommands, EachActionHasItsLogLineAndAnswer)
{
    const QList<CameraDevice> devices = devicesNamed({"客厅", "门口"});
    struct Case {
        WakeAction action;
        LogLevel level;
        QString logLine;
        QString answer;
        bool showsCamera;
    };
    const QList<Case> cases{
        {WakeAction::showCamera(std::nullopt), LogLevel::Info, "识别到「显示」但未指明摄像头",
         "好的，请告诉我想看哪个画面", false},
        {WakeAction::showCamera(QStringLiteral("车库")), LogLevel::Warn, "未找到「车库」对应摄像头，现有：客厅、门口",
         "抱歉，没有找到对应的摄像头", false},
        {WakeAction::showCamera(QStringLiteral("")), LogLevel::Warn, "未找到「」对应摄像头，现有：客厅、门口",
         "抱歉，没有找到对应的摄像头", false},
        {WakeAction::showCamera(QStringLiteral("门口的")), LogLevel::Info, "切到摄像头「门口」", "好的，已为您显示门口", true},
        {WakeAction::findPlate(QStringLiteral("京A12345")), LogLevel::Info,
         "收到查车牌指令：京A12345（检索执行待接入 OpenALPR）", "好的，正在查找车牌 京A12345 的车辆，此功能即将上线", false},
        {WakeAction::findPlate(QString()), LogLevel::Info, "收到查车牌指令：（检索执行待接入 OpenALPR）",
         "好的，正在查找车牌  的车辆，此功能即将上线", false},
        {WakeAction::findPerson(QStringLiteral("穿红衣服")), LogLevel::Info,
         "收到找人指令：穿红衣服（检索执行待接入衣着检索）", "好的，正在查找穿红衣服的人，此功能即将上线", false},
        {WakeAction::arm(), LogLevel::Info, "收到布防指令（防御模式开启，待接网关 /api/arm）",
         "已开启防御模式，发现可疑人员会及时提醒", false},
        {WakeAction::disarm(), LogLevel::Info, "收到撤防指令（回家模式，待接网关 /api/arm）",
         "已切换回家模式，防御提醒已关闭", false},
        {WakeAction::unknown(), LogLevel::Info, "未能识别有效指令", "抱歉，我没听清，请再说一次", false},
    };
    for (const Case& c : cases) {
        // The rows carry no label, so each row's expected log line identifies it in failure
        // output.
        SCOPED_TRACE(c.logLine.toStdString());
        const VoiceResponse response = VoiceCommands::respond(c.action, devices);
        EXPECT_EQ(response.level, c.level);
        EXPECT_EQ(response.logLine, c.logLine);
        EXPECT_EQ(response.answer, c.answer);
        EXPECT_EQ(response.camera.has_value(), c.showsCamera);
    }
    // With no devices, the not-found line still ends in "现有：", with nothing after it.
    EXPECT_EQ(VoiceCommands::respond(WakeAction::showCamera(QStringLiteral("车库")), {}).logLine,
              QStringLiteral("未找到「车库」对应摄像头，现有："));
}

namespace {

// A window whose replies go nowhere (no speech address), with its voice handler.
struct VoiceWindow {
    TestWindow window;
    // The environment reports an empty string for every variable, so replies are only logged and
    // never sent for speech.
    SpokenReply replies{SpokenReply::Options{[](const QString&) { return std::optional<QString>(QString()); }, {}, {}, 1.0}};
    // Members are built in declaration order, so window and replies exist before actions binds to
    // them, and actions is destroyed first.
    VoiceActions actions{*window.view, replies, 0.1};
};

}  // namespace

// The handler is started from two different prior views. When full screen turns on, the window
// must show only the named camera on the single-device screen, with the monitor, event and
// playback panes off.
TEST(VoiceActions, AFoundCameraIsShownThenFullScreenIsAsked)
{
    // This is a fixed instant for the banner's playback request, so the case does not depend on
    // the current time.
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    struct Case {
        const char* from;
        std::function<void(MainNavigation&, const CameraDevice& hall)> before;
    };
    const QList<Case> cases{
        {"the event list", [](MainNavigation& n, const CameraDevice&) { n.eventsAction(); }},
        // A banner's "查看" opened playback and kept the camera selected.
        {"playback with the camera still selected",
         [&](MainNavigation& n, const CameraDevice& hall) {
             n.tileOpenAction(hall);
             n.bannerOpenAction(hall, moment);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // Each case gets a fresh window, store and handler, so nothing carries over from the
        // previous case.
        VoiceWindow w;
        const CameraDevice hall = makeDevice(QStringLiteral("客厅"));
        // "门口" is added before "客厅", so the expected camera is not simply the first one in the
        // store.
        w.window.view->store().add(makeDevice(QStringLiteral("门口")));
        w.window.view->store().add(hall);
        w.window.view->show();
        w.window.view->navigate([&](MainNavigation& n) { c.before(n, hall); });
        // The probe is opened after the setup, so the exact two-line check below sees only what
        // the handler logs.
        LogProbe probe(QStringLiteral("语音唤醒"));
        // What the window showed when full screen came: judged at that moment, so a slow
        // machine cannot make the check miss the short delay in between.
        std::optional<NavigationState> shownAtFullScreen;
        std::optional<DetailScreen> screenAtFullScreen;
        QObject::connect(&w.window.view->fullscreen(), &FullScreenController::isFullScreenChanged, [&](bool on) {
            // Only the first switch to full screen is recorded, so later toggles cannot overwrite
            // the snapshot.
            if (on && !shownAtFullScreen) {
                shownAtFullScreen = w.window.view->state();
                screenAtFullScreen = w.window.view->currentScreen();
            }
        });

        // Delivered from another thread, as the intent request's completion does.
        QThread* sender = QThread::create([&] { w.actions.handleWakeAction(WakeAction::showCamera(QStringLiteral("客厅"))); });
        // The main thread sits in wait() while the handler runs. Any window work the handler
        // queues therefore runs only later, when waitUntil spins the event loop.
        sender->start();
        sender->wait();
        // QThread::create returns an unparented thread, so it is deleted here after it has
        // finished.
        delete sender;
        ASSERT_TRUE(vtltest::waitUntil([&] { return w.window.view->fullscreen().isFullScreen(); }));
        ASSERT_TRUE(shownAtFullScreen.has_value());
        EXPECT_EQ(shownAtFullScreen->selectedDevice, hall.id);
        EXPECT_FALSE(shownAtFullScreen->showMonitor);
        EXPECT_FALSE(shownAtFullScreen->showEvents);
        EXPECT_FALSE(shownAtFullScreen->showPlayback);
        EXPECT_EQ(screenAtFullScreen, DetailScreen::SingleDevice);
        // Exactly two lines are expected: the switch line, then the spoken answer prefixed with
        // "回复：".
        EXPECT_EQ(probe.messages(), (QStringList{"切到摄像头「客厅」", "回复：好的，已为您显示客厅"}));
        // Full screen is left before the window is destroyed at the end of the iteration.
        w.window.view->fullscreen().exitFullScreen();
    }
}

// Spoken "显示客厅" whose intent the backend answers 8 s later, past the session's silence
// limit: the session waits for it, and the camera comes up in the window.
TEST(VoiceActions, AnIntentAnsweredAfterEightSecondsStillSwitchesTheCamera)
{
    using namespace voicetest;
    VoiceWindow w;
    const CameraDevice hall = makeDevice(QStringLiteral("客厅"));
    w.window.view->store().add(makeDevice(QStringLiteral("门口")));
    w.window.view->store().add(hall);
    w.window.view->show();

    // The fake backend holds its answer until a file appears at `release`. The gate folder keeps
    // that path private to this test.
    QTemporaryDir gate;
    const QString release = gate.filePath(QStringLiteral("release"));
    const QJsonObject late = answerOnceReleased(200, R"({"action":"show_camera","target":"客厅"})", release);
    IntentBackend backend;
    ASSERT_TRUE(backend.start({late}));
    RecognizerScript recognizer;
    // Session time moves only through advance(), so eight seconds of silence pass without any real
    // waiting.
    auto clock = std::make_shared<ManualClock>();
    WakeWordDetector::Dependencies deps;
    deps.clock = clock;
    auto microphone = std::make_unique<ScriptedAudioCapture>();
    // A raw pointer is kept before ownership moves into deps, so the test can feed audio. It stays
    // valid for as long as `wake` lives.
    ScriptedAudioCapture* mic = microphone.get();
    deps.engine = std::move(microphone);
    deps.recognizer = std::make_unique<CommandSpeechRecognizer>(recognizer.command({lineAfterBlocks(1, QStringLiteral("显示客厅"))}));
    deps.intents = IntentParser(backend.address());
    WakeWordDetector wake(std::move(deps));
    // Actions are routed to the window's handler, as the application wires them.
    wake.onAction = [&](const WakeAction& action) { w.actions.handleWakeAction(action); };

    LogProbe probe(QStringLiteral("语音唤醒"));
    wake.toggle();
    mic->feed(toneBlock(0.2));
    ASSERT_TRUE(vtltest::waitUntil([&] { return wake.lastTranscript() == QStringLiteral("显示客厅"); }));
    // Advancing the clock lets the session move on from the finished transcript to the intent
    // request. The next wait checks that the request was sent exactly once.
    clock->advance(0.6);
    ASSERT_TRUE(vtltest::waitUntil([&] { return backend.requests().size() == 1; }));
    // The clock now passes the silence limit while the answer is still held back, and the session
    // must stay open.
    clock->advance(8.0);
    EXPECT_TRUE(wake.isListening()) << "the session waits for the answer";
    // Creating the release file lets the fake send its held answer.
    vtltest::writeFile(release, "go");
    ASSERT_TRUE(vtltest::waitUntil([&] { return w.window.view->state().selectedDevice == hall.id; }));
    EXPECT_FALSE(wake.isListening());
    const QStringList lines = probe.messages();
    EXPECT_TRUE(lines.contains(QStringLiteral("切到摄像头「客厅」"))) << lines.join('\n').toStdString();
    // The session closes because a command was parsed, not because of silence. The next line
    // checks that the "didn't hear" answer never appears.
    EXPECT_TRUE(lines.contains(QStringLiteral("🔕 会话结束：已解析指令（麦克风已关闭）")));
    EXPECT_FALSE(lines.contains(QStringLiteral("回复：没听到，已关闭语音")));
    // As in the previous test, a successful switch is followed by full screen.
    ASSERT_TRUE(vtltest::waitUntil([&] { return w.window.view->fullscreen().isFullScreen(); }));
    w.window.view->fullscreen().exitFullScreen();
}

TEST(VoiceActions, AnUnknownCameraLeavesTheWindowAsItWas)
{
    VoiceWindow w;
    w.window.view->store().add(makeDevice(QStringLiteral("门口")));
    w.window.view->show();
    const NavigationState before = w.window.view->state();
    LogProbe probe(QStringLiteral("语音唤醒"));
    w.actions.handleWakeAction(WakeAction::showCamera(QStringLiteral("车库")));
    // Queued work gets 100 ms to run before the checks that nothing changed.
    vtltest::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(w.window.view->state(), before);
    EXPECT_FALSE(w.window.view->fullscreen().isFullScreen());
    // The not-found line lists the store's only device.
    EXPECT_EQ(probe.messages(), (QStringList{"未找到「车库」对应摄像头，现有：门口", "回复：抱歉，没有找到对应的摄像头"}));
}

TEST(VoiceActions, SpokenCommandsGoToTheLatestWindowShown)
{
    FakeSwitches switches;
    // Each window gets its own Dependencies. The environment override reports an empty string for
    // every variable, discovery never calls back, and no self-tests run.
    auto deps = [&] {
        StartupSequence::Dependencies d;
        d.switches = switches.inputs();
        // This replaces the environment taken from FakeSwitches.
        d.switches.environment = [](const QString&) { return std::optional<QString>(QString()); };
        d.discover = [](const StartupSequence::Done&) {};
        d.selfTests = StartupSequence::SelfTests{};
        return d;
    };
    // Both windows hold a camera named "客厅", so only the selected id shows which window acted.
    TestWindow first, second;
    const CameraDevice a = makeDevice(QStringLiteral("客厅"));
    const CameraDevice b = makeDevice(QStringLiteral("客厅"));
    first.view->store().add(a);
    second.view->store().add(b);
    new StartupSequence(*first.view, deps());
    new StartupSequence(*second.view, deps());
    first.view->show();
    second.view->show();
    // The startup sequences install the shared detector's action handler.
    ASSERT_TRUE(WakeWordDetector::shared().onAction);
    WakeWordDetector::shared().onAction(WakeAction::showCamera(QStringLiteral("客厅")));
    EXPECT_EQ(second.view->state().selectedDevice, b.id);
    // The window shown earlier is left untouched.
    EXPECT_FALSE(first.view->state().selectedDevice.has_value());
    second.view.reset();  // a command for a window that is gone is dropped
    WakeWordDetector::shared().onAction(WakeAction::showCamera(QStringLiteral("客厅")));
    // Queued delivery gets time to run, to show that the dropped command does not fall back to the
    // first window.
    vtltest::spinFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(first.view->state().selectedDevice.has_value());
    first.view->fullscreen().exitFullScreen();
}
