// The voice session end to end: a microphone fed by the test, the scripted recognizer
// command, the voice backend fake and a hand-driven clock, so every limit is reached by
// advancing time, never by waiting for it.
#include "Voice/CommandSpeechRecognizer.h"
#include "Voice/MicrophoneCapture.h"
#include "Voice/WakeWordDetector.h"
#include "VoiceFakes.h"
#include "support/LogProbe.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace voicetest;

namespace {

const QString kCategory = QStringLiteral("语音唤醒");

struct Session {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ScriptedAudioCapture* microphone = nullptr;
    CommandSpeechRecognizer* speech = nullptr;
    RecognizerScript recognizer;
    IntentBackend backend;
    const vtltest::RefusingTcpPort refusing;
    std::unique_ptr<WakeWordDetector> wake;
    QList<WakeAction> actions;
    QList<bool> listeningAtAction;
    int sounds = 0;
    std::optional<QStringList> recognizerCommand;  // instead of the scripted one

    // `backendAnswers` empty: no backend runs (its address refuses connections).
    void make(const QJsonArray& recognizerSteps, const QJsonArray& backendAnswers, bool withRecognizer = true)
    {
        WakeWordDetector::Dependencies deps;
        deps.clock = clock;
        auto capture = std::make_unique<ScriptedAudioCapture>();
        microphone = capture.get();
        deps.engine = std::move(capture);
        if (withRecognizer) {
            auto made = std::make_unique<CommandSpeechRecognizer>(
                recognizerCommand ? *recognizerCommand : recognizer.command(recognizerSteps));
            speech = made.get();
            deps.recognizer = std::move(made);
        }
        QString address = QStringLiteral("http://127.0.0.1:") + QString::number(refusing.port()) + QStringLiteral("/intent");
        if (!backendAnswers.isEmpty()) {
            EXPECT_TRUE(backend.start(backendAnswers));
            address = backend.address();
        }
        deps.intents = IntentParser(address);
        deps.playStartSound = [this] { ++sounds; };
        wake = std::make_unique<WakeWordDetector>(std::move(deps));
        wake->onAction = [this](const WakeAction& action) {
            actions << action;
            listeningAtAction << wake->isListening();
        };
    }

    // Feeds one block and waits until the recognizer has printed what it answers to it.
    void say(const QString& expectedTranscript, double amplitude = 0.2)
    {
        microphone->feed(toneBlock(amplitude));
        EXPECT_TRUE(vtltest::waitUntil([&] { return wake->lastTranscript() == expectedTranscript; }, std::chrono::seconds(30)))
            << "transcript: " << wake->lastTranscript().toStdString();
    }
    // Says `transcript` and keeps it unchanged for the debounce, until the session's
    // `requestsSent`th intent request has reached the backend.
    bool sendHeard(const QString& transcript, int requestsSent = 1)
    {
        say(transcript);
        clock->advance(0.6);
        return vtltest::waitUntil([&] { return backend.requests().size() == requestsSent; });
    }
    // Whether a recognizer process is starting or running: one started (again) shows here
    // at once, long before it could print or fail.
    bool recognizerProcessUnderWay() const
    {
        if (!speech)
            return false;
        const QList<QProcess*> processes = speech->findChildren<QProcess*>();
        return std::any_of(processes.cbegin(), processes.cend(),
                           [](const QProcess* process) { return process->state() != QProcess::NotRunning; });
    }
    // Whether the session sent any text for its intent (logged as it is sent).
    static bool anyIntentSent(const uitest::LogProbe& log)
    {
        return log.messages().join('\n').contains(QStringLiteral("意图识别中"));
    }
    // Moves the clock to `seconds` after the session's start (the clock's start), running
    // the watchdog and delays due on the way.
    void at(double seconds) { clock->advance(kClockStart + seconds - clock->now()); }
    static constexpr double kClockStart = 1000.0;
    bool waitForActions(int count)
    {
        return vtltest::waitUntil([&] { return actions.size() >= count; }, std::chrono::seconds(30));
    }
    // Replies are published a turn of the event loop after they are given.
    bool waitForReply(const QString& text)
    {
        return vtltest::waitUntil([&] { return wake->replyText() == text; }, std::chrono::seconds(30));
    }
};

QString ended(const QString& reason)
{
    return QStringLiteral("🔕 会话结束：") + reason + QStringLiteral("（麦克风已关闭）");
}

}  // namespace

TEST(WakeSessionTest, StableTextGoesOnceToTheBackendAndEndsTheSession)
{
    uitest::LogProbe log(kCategory);
    Session s;
    s.make({lineAfterBlocks(1, QStringLiteral("显示")), lineAfterBlocks(2, QStringLiteral("显示客厅"))},
           {answer(200, R"({"action":"show_camera","target":"客厅"})")});
    s.wake->toggle();
    ASSERT_TRUE(s.wake->isListening());
    EXPECT_TRUE(s.wake->isAwaiting());
    EXPECT_EQ(s.sounds, 1);
    s.say(QStringLiteral("显示"));
    s.clock->advance(0.5);
    s.say(QStringLiteral("显示客厅"));
    s.clock->advance(0.5);
    EXPECT_FALSE(Session::anyIntentSent(log)) << "0.5 s after the last change is too early";
    EXPECT_TRUE(s.backend.requests().isEmpty());
    s.clock->advance(0.1);
    ASSERT_TRUE(s.waitForActions(1));

    EXPECT_EQ(s.actions, QList<WakeAction>{WakeAction::showCamera(QStringLiteral("客厅"))});
    EXPECT_EQ(s.listeningAtAction, QList<bool>{false});
    ASSERT_EQ(s.backend.requests().size(), 1);
    EXPECT_EQ(s.backend.requests()[0][QStringLiteral("body")].toString(), QStringLiteral(R"({"text":"显示客厅"})"));
    const QStringList lines = log.messages();
    EXPECT_TRUE(lines.contains(QStringLiteral("🔔 会话开始（按需唤醒，15s 上限 / 静音 6s 自动关）")));
    EXPECT_TRUE(lines.contains(QStringLiteral("回复：我在，请说指令")));
    EXPECT_EQ(lines.count(QStringLiteral("意图识别中：显示客厅")), 1);
    EXPECT_FALSE(lines.contains(QStringLiteral("意图识别中：显示")));
    EXPECT_TRUE(lines.contains(ended(QStringLiteral("已解析指令"))));
    EXPECT_EQ(s.wake->lastTranscript(), QStringLiteral("显示客厅")) << "the transcript outlives the session";
}

TEST(WakeSessionTest, BackendDownFallsBackToLocalKeywords)
{
    uitest::LogProbe log(kCategory);
    Session s;
    s.make({lineAfterBlocks(1, QStringLiteral("显示客厅"))}, {});
    s.wake->toggle();
    s.say(QStringLiteral("显示客厅"));
    s.clock->advance(0.6);
    ASSERT_TRUE(s.waitForActions(1));
    EXPECT_EQ(s.actions, QList<WakeAction>{WakeAction::showCamera(QStringLiteral("客厅"))});
    EXPECT_FALSE(s.wake->isListening());
    EXPECT_TRUE(log.contains(QStringLiteral("DeepSeek 意图识别失败，降级本地关键词匹配")));
    EXPECT_TRUE(log.contains(ended(QStringLiteral("已解析指令（本地关键词）"))));
}

// A failed answer and no keyword: the session asks again and keeps listening, the silence
// limit counting from that answer, whether it came at once or after a wait past the limit;
// one that comes after the length limit still leaves the user that long to speak again.
TEST(WakeSessionTest, NoKeywordKeepsListeningUntilTheSilenceLimit)
{
    QTemporaryDir gate;
    const QString release = gate.filePath(QStringLiteral("release"));
    // The watchdog runs every 0.5 s from the session start: the first run 6 s or more after
    // the answer ends the session.
    const struct {
        const char* what;
        double answeredAt;
        double lastRunListening;
        double endsAt;
        const char16_t* reply;
        const char16_t* reason;
    } cases[] = {
        {"answered at once", 0.6, 6.5, 7.0, u"没听到，已关闭语音", u"连续 6s 无有效语音"},
        {"answered after the silence limit had passed", 8.2, 14.0, 14.5, u"没听到，已关闭语音", u"连续 6s 无有效语音"},
        {"answered after the length limit had passed", 15.3, 21.0, 21.5, u"时间到，已关闭语音", u"会话超过 15s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(release);
        const QJsonObject failing = answerOnceReleased(500, "Internal Server Error", release);
        uitest::LogProbe log(kCategory);
        Session s;
        s.make({lineAfterBlocks(1, QStringLiteral("你好呀"))}, {failing});
        s.wake->toggle();
        ASSERT_TRUE(s.sendHeard(QStringLiteral("你好呀")));
        s.at(c.answeredAt);
        EXPECT_TRUE(s.wake->isListening()) << "the limits wait for the answer";
        vtltest::writeFile(release, "go");
        ASSERT_TRUE(s.waitForReply(QStringLiteral("没听清，再说一次"))) << s.wake->replyText().toStdString();
        EXPECT_TRUE(s.wake->isListening());
        EXPECT_TRUE(s.actions.isEmpty());
        s.at(c.lastRunListening);
        EXPECT_TRUE(s.wake->isListening());
        s.at(c.endsAt);
        EXPECT_FALSE(s.wake->isListening());
        EXPECT_TRUE(s.waitForReply(QString::fromUtf16(c.reply))) << s.wake->replyText().toStdString();
        EXPECT_TRUE(log.contains(ended(QString::fromUtf16(c.reason))));
        EXPECT_TRUE(s.actions.isEmpty());
    }
}

// A heard command is never answered "没听到": while its intent request is under way neither
// limit ends the session, and the answer, however late, acts and ends it.
TEST(WakeSessionTest, AnAnswerAwaitedPastBothLimitsStillActs)
{
    QTemporaryDir gate;
    const QString release = gate.filePath(QStringLiteral("release"));
    const QJsonObject held = answerOnceReleased(200, R"({"action":"show_camera","target":"客厅"})", release);
    uitest::LogProbe log(kCategory);
    Session s;
    s.make({lineAfterBlocks(1, QStringLiteral("显示客厅"))}, {held});
    s.wake->toggle();
    ASSERT_TRUE(s.sendHeard(QStringLiteral("显示客厅")));
    s.at(16.0);
    EXPECT_TRUE(s.wake->isListening());
    vtltest::writeFile(release, "go");
    ASSERT_TRUE(s.waitForActions(1));
    EXPECT_EQ(s.actions, QList<WakeAction>{WakeAction::showCamera(QStringLiteral("客厅"))});
    EXPECT_EQ(s.listeningAtAction, QList<bool>{false});
    const QStringList lines = log.messages();
    EXPECT_TRUE(lines.contains(ended(QStringLiteral("已解析指令")))) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("回复：没听到，已关闭语音")));
    EXPECT_FALSE(lines.contains(QStringLiteral("回复：时间到，已关闭语音")));
    EXPECT_EQ(s.wake->replyText(), QStringLiteral("我在，请说指令"));
}

TEST(WakeSessionTest, TextThatKeepsChangingIsNeverSentAndTheLengthLimitEnds)
{
    uitest::LogProbe log(kCategory);
    QJsonArray steps;
    for (int i = 1; i <= 40; ++i)
        steps.append(lineAfterBlocks(i, QStringLiteral("显示") + QString::number(i)));
    Session s;
    s.make(steps, {answer(200, R"({"action":"arm"})")});
    s.wake->toggle();
    for (int i = 1; s.wake->isListening(); ++i) {
        s.say(QStringLiteral("显示") + QString::number(i));
        s.clock->advance(0.5);
    }
    EXPECT_FALSE(Session::anyIntentSent(log));
    EXPECT_TRUE(s.backend.requests().isEmpty());
    EXPECT_TRUE(s.waitForReply(QStringLiteral("时间到，已关闭语音"))) << s.wake->replyText().toStdString();
    EXPECT_TRUE(log.contains(ended(QStringLiteral("会话超过 15s"))));
    EXPECT_EQ(s.clock->now() - 1000.0, 15.0);
}

TEST(WakeSessionTest, OneCharacterIsShownButNeverSent)
{
    uitest::LogProbe log(kCategory);
    Session s;
    s.make({lineAfterBlocks(1, QStringLiteral("看"))}, {answer(200, R"({"action":"arm"})")});
    s.wake->toggle();
    s.say(QStringLiteral("看"));
    s.clock->advance(2.0);
    EXPECT_TRUE(s.wake->isListening());
    EXPECT_FALSE(Session::anyIntentSent(log));
    EXPECT_TRUE(s.backend.requests().isEmpty());
}

TEST(WakeSessionTest, ALateAnswerStaysInItsSession)
{
    QTemporaryDir gate;
    const QString release = gate.filePath(QStringLiteral("release"));
    const QJsonObject held = answerOnceReleased(200, R"({"action":"arm"})", release);
    uitest::LogProbe log(kCategory);
    Session s;
    s.make({lineAfterBlocks(1, QStringLiteral("打开防御")), lineAfterBlocks(2, QStringLiteral("开启防御"))}, {held, held});

    // An answer arriving while a later session listens is dropped there.
    s.wake->toggle();
    ASSERT_TRUE(s.sendHeard(QStringLiteral("打开防御")));
    s.wake->toggle();
    s.wake->toggle();
    ASSERT_TRUE(s.wake->isListening());
    vtltest::writeFile(release, "go");
    // The held answer must be in before the gate closes again, or it would land in the next part.
    ASSERT_TRUE(vtltest::waitUntil([&] { return log.contains(QStringLiteral("丢弃上一会话的意图结果：打开防御")); }));
    EXPECT_TRUE(s.wake->isListening()) << "the second session goes on";
    EXPECT_TRUE(s.actions.isEmpty());

    // With no later session open, a late answer of the ended one is still acted on.
    QFile::remove(release);
    s.microphone->feed(toneBlock(0.2));
    ASSERT_TRUE(s.sendHeard(QStringLiteral("开启防御"), 2));
    s.wake->toggle();
    vtltest::writeFile(release, "go");
    ASSERT_TRUE(s.waitForActions(1));
    EXPECT_EQ(s.actions, QList<WakeAction>{WakeAction::arm()});
    EXPECT_FALSE(s.wake->isListening());
}

TEST(WakeSessionTest, MicrophoneLevelReachesTheRecognizerAndFallsToZeroAtTheEnd)
{
    Session s;
    s.make({lineAfterBlocks(4, QStringLiteral("好"))}, {});
    s.wake->toggle();
    for (int i = 0; i < 4; ++i)
        s.microphone->feed(toneBlock(0.1));
    ASSERT_TRUE(vtltest::waitUntil([&] { return s.wake->audioLevel() > 0.5f; }));
    ASSERT_TRUE(vtltest::waitUntil([&] { return s.wake->lastTranscript() == QStringLiteral("好"); }));
    const QList<QJsonObject> heard = s.recognizer.audioLog();
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_NEAR(heard.front()[QStringLiteral("rms")].toDouble(), 0.1 / std::sqrt(2.0), 0.01);

    s.wake->toggle();
    EXPECT_TRUE(vtltest::waitUntil([&] { return s.wake->audioLevel() == 0.0f; }));
    EXPECT_FALSE(s.microphone->isRunning());
    EXPECT_TRUE(vtltest::waitUntil([&] {
        const QList<QJsonObject> log = s.recognizer.audioLog();
        return !log.isEmpty() && log.back().contains(QStringLiteral("event"));
    })) << "the recognizer process is told to go";
    // Blocks after the end go nowhere: a block the tap took would have queued its level.
    s.microphone->feed(toneBlock(0.5));
    ASSERT_TRUE(vtltest::runQueuedCalls());
    EXPECT_EQ(s.wake->audioLevel(), 0.0f);
}

TEST(WakeSessionTest, SuspendedTapTakesNoAudioAndResumePutsItBack)
{
    Session s;
    s.make({lineAfterBlocks(1, QStringLiteral("显示"))}, {});
    uitest::LogProbe log(kCategory);
    s.wake->suspend();
    s.wake->resume();
    EXPECT_TRUE(log.messages().isEmpty()) << "nothing happens without a session";
    s.wake->toggle();
    s.wake->suspend();
    s.microphone->feed(toneBlock(0.3));
    ASSERT_TRUE(vtltest::runQueuedCalls());
    EXPECT_EQ(s.wake->audioLevel(), 0.0f);
    s.wake->resume();
    s.say(QStringLiteral("显示"));
    EXPECT_GT(s.wake->audioLevel(), 0.0f);
    EXPECT_TRUE(log.contains(QStringLiteral("暂停麦克风采集（TTS 播放中）")));
    EXPECT_TRUE(log.contains(QStringLiteral("恢复麦克风采集")));
}

TEST(WakeSessionTest, RecognizerFinalAndErrorLinesStartANewTaskInTheSameSession)
{
    uitest::LogProbe log(kCategory);
    Session s;
    s.make({lineAfterBlocks(1, QStringLiteral("看"), true),
            QJsonObject{{QStringLiteral("after_bytes"), 2 * kBlockBytes}, {QStringLiteral("line"), QJsonObject{{QStringLiteral("error"), QStringLiteral("解码失败")}}}},
            lineAfterBlocks(3, QStringLiteral("看书房"))},
           {});
    s.wake->toggle();
    s.say(QStringLiteral("看"));
    s.microphone->feed(toneBlock(0.2));
    ASSERT_TRUE(vtltest::waitUntil([&] { return log.contains(QStringLiteral("识别错误：解码失败")); }));
    EXPECT_TRUE(s.wake->isListening());
    EXPECT_EQ(s.wake->lastTranscript(), QStringLiteral("看")) << "kept until the new task delivers";
    s.say(QStringLiteral("看书房"));
    s.clock->advance(0.6);
    ASSERT_TRUE(s.waitForActions(1));
    EXPECT_EQ(s.actions, QList<WakeAction>{WakeAction::showCamera(QStringLiteral("书房"))});
}

TEST(WakeSessionTest, AnExitedRecognizerIsAnErrorRestartedAtTheNextWatchdogRun)
{
    uitest::LogProbe log(kCategory);
    Session s;
    s.make({QJsonObject{{QStringLiteral("exit"), 3}}}, {});
    s.wake->toggle();
    ASSERT_TRUE(vtltest::waitUntil([&] { return log.contains(QStringLiteral("识别错误：识别器进程已退出（退出码 3）")); }));
    ASSERT_TRUE(vtltest::runQueuedCalls());
    EXPECT_FALSE(s.recognizerProcessUnderWay()) << "no restart before the watchdog";
    EXPECT_EQ(log.messages().count(QStringLiteral("识别错误：识别器进程已退出（退出码 3）")), 1);
    s.clock->advance(0.5);
    ASSERT_TRUE(vtltest::waitUntil([&] { return log.messages().count(QStringLiteral("识别错误：识别器进程已退出（退出码 3）")) == 2; }));
    // Started again once in a session, not more: the second exit ends it and says why.
    ASSERT_TRUE(s.waitForReply(QStringLiteral("语音识别器反复退出，已关闭语音"))) << s.wake->replyText().toStdString();
    EXPECT_FALSE(s.wake->isListening());
    EXPECT_TRUE(log.contains(ended(QStringLiteral("识别器不可用：识别器进程已退出（退出码 3）"))));

    // The next session may start the recognizer again.
    s.wake->toggle();
    ASSERT_TRUE(vtltest::waitUntil([&] { return log.messages().count(QStringLiteral("识别错误：识别器进程已退出（退出码 3）")) == 3; }));
    EXPECT_TRUE(s.wake->isListening());
}

// A recognizer program that cannot start ends the session at once with a reply that
// says so, instead of being tried again until the silence limit blames the user.
TEST(WakeSessionTest, ARecognizerThatCannotStartEndsTheSessionSayingSo)
{
    uitest::LogProbe log(kCategory);
    Session s;
    s.recognizerCommand = QStringList{QStringLiteral("/nonexistent/asr")};
    s.make({}, {});
    s.wake->toggle();
    ASSERT_TRUE(s.waitForReply(QStringLiteral("语音识别器无法启动，已关闭语音"))) << s.wake->replyText().toStdString();
    EXPECT_FALSE(s.wake->isListening());
    for (int step = 0; step < 12; ++step)
        s.clock->advance(0.5);
    ASSERT_TRUE(vtltest::runQueuedCalls());
    EXPECT_FALSE(s.recognizerProcessUnderWay()) << "tried again";
    EXPECT_EQ(s.wake->replyText(), QStringLiteral("语音识别器无法启动，已关闭语音"));
    int attempts = 0;
    for (const QString& line : log.messages())
        attempts += line.startsWith(QStringLiteral("识别错误：识别器无法启动")) ? 1 : 0;
    EXPECT_EQ(attempts, 1);
}

// A failure Qt reports inside QProcess::start() itself (no program, no descriptors left for
// the pipes) reaches the session, which ends at once with the failed-start reply instead of
// listening on until the silence limit.
TEST(WakeSessionTest, ARecognizerFailingInsideItsStartEndsTheSessionAtOnce)
{
    const struct {
        const char* what;
        bool emptyProgram;
    } cases[] = {
        {"no program", true},
        {"no descriptors left", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        if (c.emptyProgram)
            s.recognizerCommand = QStringList{QString()};
        s.make({}, {});
        uitest::LogProbe log(kCategory);  // also lets the log writer catch up before the limit below
        if (c.emptyProgram) {
            s.wake->toggle();
        } else {
            // The lowest free descriptor becomes the limit: no new one can be made until
            // the limit is restored right after the press.
            const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            ASSERT_GE(lowestFree, 0);
            ::close(lowestFree);
            rlimit before{};
            ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
            rlimit lowered = before;
            lowered.rlim_cur = rlim_t(lowestFree);
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
            s.wake->toggle();
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
        }
        EXPECT_FALSE(s.wake->isListening()) << "ended within the press";
        ASSERT_TRUE(s.waitForReply(QStringLiteral("语音识别器无法启动，已关闭语音"))) << s.wake->replyText().toStdString();
        const QStringList lines = log.messages();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("🔕 会话结束：识别器不可用：识别器无法启动："));
        })) << lines.join('\n').toStdString();
        EXPECT_FALSE(lines.contains(QStringLiteral("回复：没听到，已关闭语音")));
    }
}

TEST(WakeSessionTest, FailedStartsLeaveTheSessionIdle)
{
    {
        uitest::LogProbe log(kCategory);
        Session s;
        s.make({}, {}, false);
        s.wake->toggle();
        EXPECT_FALSE(s.wake->isListening());
        EXPECT_TRUE(s.waitForReply(QStringLiteral("本机没有可用的中文识别器"))) << s.wake->replyText().toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("无法创建 zh-CN 识别器")));
        EXPECT_TRUE(log.contains(QStringLiteral("识别器不可用，无法开启会话")));
        EXPECT_FALSE(log.messages().join('\n').contains(QStringLiteral("会话结束")));
    }
    {
        uitest::LogProbe log(kCategory);
        Session s;
        s.make({}, {});
        s.microphone->channels = 0;
        s.wake->toggle();
        EXPECT_FALSE(s.wake->isListening());
        EXPECT_TRUE(s.waitForReply(QStringLiteral("麦克风不可用（输入格式 0 通道），请检查输入设备")))
            << s.wake->replyText().toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("本地识别器就绪 supportsOnDevice=true（按需唤醒模式）")));
    }
    {
        Session s;
        s.make({}, {});
        s.microphone->startError = QStringLiteral("无法打开输入设备");
        s.wake->toggle();
        EXPECT_FALSE(s.wake->isListening());
        EXPECT_TRUE(s.waitForReply(QStringLiteral("麦克风启动失败：无法打开输入设备"))) << s.wake->replyText().toStdString();
        s.microphone->startError.clear();
        s.wake->toggle();
        EXPECT_TRUE(s.wake->isListening()) << "ready for the next press";
    }
}

TEST(WakeSessionTest, WithoutAnAudioServerTheRealMicrophoneHasNoChannels)
{
    // Tests run without a sound server, where Qt lists no input device.
    WakeWordDetector::Dependencies deps;
    deps.clock = std::make_shared<ManualClock>();
    deps.engine = std::make_unique<MicrophoneCapture>();
    RecognizerScript recognizer;
    deps.recognizer = std::make_unique<CommandSpeechRecognizer>(recognizer.command({}));
    WakeWordDetector wake(std::move(deps));
    wake.toggle();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !wake.replyText().isEmpty(); }));
    EXPECT_FALSE(wake.isListening());
    EXPECT_EQ(wake.replyText(), QStringLiteral("麦克风不可用（输入格式 0 通道），请检查输入设备"));
}

TEST(WakeSessionTest, RecognizerCommandComesFromTheEnvironmentElseTheSetting)
{
    const auto env = [](std::optional<QString> value) {
        return [value](const QString& name) { return name == QLatin1String("VTL_SPEECH_RECOGNIZER") ? value : std::nullopt; };
    };
    EXPECT_EQ(CommandSpeechRecognizer::configuredCommand(env(QStringLiteral("/opt/asr --model \"zh CN\" ; rm -rf /")), QString()),
              (QStringList{QStringLiteral("/opt/asr"), QStringLiteral("--model"), QStringLiteral("zh CN"), QStringLiteral(";"),
                           QStringLiteral("rm"), QStringLiteral("-rf"), QStringLiteral("/")}));
    EXPECT_EQ(CommandSpeechRecognizer::configuredCommand(env(std::nullopt), QStringLiteral("asr-cli -x")),
              (QStringList{QStringLiteral("asr-cli"), QStringLiteral("-x")}));
    EXPECT_EQ(CommandSpeechRecognizer::configuredCommand(env(QStringLiteral("  ")), QStringLiteral("asr-cli")),
              QStringList{QStringLiteral("asr-cli")});
    EXPECT_EQ(CommandSpeechRecognizer::configuredCommand(env(std::nullopt), QString()), std::nullopt);
}

// At start-up a configured program that cannot be run counts as no recognizer, and says so.
TEST(WakeSessionTest, ARecognizerProgramThatCannotRunIsLoggedAsMissing)
{
    QTemporaryDir dir;
    const QString plainFile = dir.filePath(QStringLiteral("asr.txt"));
    vtltest::writeFile(plainFile, "not a program");
    const QString python = QStringLiteral("/usr/bin/python3");
    const struct {
        std::optional<QString> configured;
        std::optional<QStringList> expected;
        QString logged;
    } cases[] = {
        {QStringLiteral("/nonexistent/asr --zh"), std::nullopt, QStringLiteral("识别器命令不存在或不可执行：/nonexistent/asr")},
        {plainFile, std::nullopt, QStringLiteral("识别器命令不存在或不可执行：") + plainFile},
        {QStringLiteral("no-such-recognizer-on-path"), std::nullopt,
         QStringLiteral("识别器命令不存在或不可执行：no-such-recognizer-on-path")},
        {python + QStringLiteral(" asr.py"), QStringList{python, QStringLiteral("asr.py")}, {}},
        {QStringLiteral("python3 -u"), QStringList{QStringLiteral("python3"), QStringLiteral("-u")}, {}},
        {std::nullopt, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured.value_or(QStringLiteral("(none)")).toStdString());
        uitest::LogProbe log(kCategory);
        const auto env = [&](const QString&) { return c.configured; };
        EXPECT_EQ(CommandSpeechRecognizer::usableCommand(env, QString()), c.expected);
        EXPECT_EQ(log.messages(), c.logged.isEmpty() ? QStringList{} : QStringList{c.logged});
    }
}
