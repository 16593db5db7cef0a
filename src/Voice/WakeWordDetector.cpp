/*
 * Runs the voice session's lifecycle: prepare() registers the hot key whose callback calls
 * toggle(), beginSession() starts the microphone and a recognition task, and endSession() undoes
 * all of it. Audio arrives on the capture thread in tapBlock(). It reads, under m_tapMutex, the
 * listening flag and the request that publishTapState() copies from GUI-thread state. It then
 * appends to that request and queues a level update. A watchdog, rerun every watchdogInterval
 * through the session clock, applies the length and silence limits and starts a deferred task
 * restart.
 */
#include "Voice/WakeWordDetector.h"

#include "Log/LogCenter.h"
#include "Log/SettingsGuard.h"
#include "Voice/AudioLevel.h"
#include "Voice/CommandSpeechRecognizer.h"
#include "HotKey/HotKeyCenter.h"
#include "Voice/MicrophoneCapture.h"
#include "Voice/StartSound.h"

#include <QCoreApplication>
#include <QSettings>

namespace {

const QString kCategory = QStringLiteral("语音唤醒");

QString keyText()
{
    return QString::fromUtf16(HotKeyCenter::kKeyText);
}

QString wholeSeconds(double seconds)
{
    // Truncates toward zero: 15.0 gives "15", 0.5 gives "0".
    return QString::number(qint64(seconds));
}

}  // namespace

WakeWordDetector::Dependencies WakeWordDetector::defaultDependencies()
{
    Dependencies dependencies;
    dependencies.clock = std::make_shared<SteadySessionClock>();
    dependencies.engine = std::make_unique<MicrophoneCapture>();
    // An unset variable gives nullopt, so it stays distinct from one set to an empty value.
    const auto environment = [](const QString& name) -> std::optional<QString> {
        if (!qEnvironmentVariableIsSet(name.toUtf8().constData()))
            return std::nullopt;
        return qEnvironmentVariable(name.toUtf8().constData());
    };
    const std::unique_ptr<QSettings> settings = SettingsGuard::open({}, kCategory);
    // Without a settings store the setting is empty; with no usable command the recognizer stays
    // null and sessions refuse to start.
    const QString setting = settings ? settings->value(QStringLiteral("voice.recognizer")).toString() : QString();
    if (const std::optional<QStringList> command = CommandSpeechRecognizer::usableCommand(environment, setting))
        dependencies.recognizer = std::make_unique<CommandSpeechRecognizer>(*command);
    dependencies.intents = IntentParser::shared();
    dependencies.hotKeys = &HotKeyCenter::shared();
    dependencies.playStartSound = playStartSound;
    return dependencies;
}

WakeWordDetector::WakeWordDetector(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_clock(std::move(dependencies.clock))
    , m_engine(std::move(dependencies.engine))
    , m_recognizer(std::move(dependencies.recognizer))
    , m_intents(std::move(dependencies.intents))
    , m_hotKeys(dependencies.hotKeys)
    , m_playStartSound(std::move(dependencies.playStartSound))
{
    m_lastSpeechAt = m_sessionStartedAt = m_clock->now();
    // Whatever quits the application (a signal, the last window closed) comes this way.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &WakeWordDetector::shutDown);
    // The detector is still built without a recognizer; beginSession() then only sets a reply.
    if (!m_recognizer) {
        LogCenter::shared().error(kCategory, QStringLiteral("无法创建 zh-CN 识别器"));
        return;
    }
    LogCenter::shared().info(kCategory, QStringLiteral("本地识别器就绪 supportsOnDevice=")
                                            + (m_recognizer->supportsOnDevice() ? QStringLiteral("true") : QStringLiteral("false"))
                                            + QStringLiteral("（按需唤醒模式）"));
}

WakeWordDetector::~WakeWordDetector()
{
    // The tap is removed before the engine stops, so no capture callback runs while the rest is
    // torn down.
    m_engine->removeTap();
    m_engine->stop();
    cancelTask();
    if (m_recognizer)
        m_recognizer->endSession();
}

WakeWordDetector& WakeWordDetector::shared()
{
    static WakeWordDetector* instance = new WakeWordDetector(defaultDependencies());  // lives as long as the process
    return *instance;
}

void WakeWordDetector::prepare()
{
    // Linux asks no permission for speech recognition.
    m_isAuthorized = true;
    // The QPointer keeps a key press from reaching a destroyed detector; with no hot key center
    // registered stays false.
    const bool registered = m_hotKeys && m_hotKeys->registerHotKey([self = QPointer<WakeWordDetector>(this)] {
        if (self)
            self->toggle();
    });
    m_hotKeyReady = registered;
    emit changed();
    if (!registered)
        LogCenter::shared().warn(kCategory, QStringLiteral("热键注册失败，语音仍可通过点击工具栏麦克风唤起"));
    LogCenter::shared().info(kCategory,
                             QStringLiteral("按需唤醒已就绪（") + keyText() + QStringLiteral(" 或点击麦克风）；待机中不占用麦克风"));
}

void WakeWordDetector::toggle()
{
    if (m_isListening)
        endSession(QStringLiteral("用户再次唤醒，手动结束"));
    else
        beginSession();
}

void WakeWordDetector::beginSession()
{
    if (!m_recognizer) {
        setReply(QStringLiteral("本机没有可用的中文识别器"));
        LogCenter::shared().error(kCategory, QStringLiteral("识别器不可用，无法开启会话"));
        return;
    }
    // A running engine means a session is already open, so a second begin does nothing.
    if (m_engine->isRunning())
        return;
    // Zero input channels fail before any tap is installed.
    if (m_engine->inputChannelCount() == 0) {
        failStart(QStringLiteral("麦克风不可用（输入格式 0 通道），请检查输入设备"));
        return;
    }
    installTapIfNeeded();
    QString error;
    if (!m_engine->start(&error)) {
        // The tap is removed on failure so the next attempt installs it fresh.
        if (m_tapInstalled) {
            m_engine->removeTap();
            m_tapInstalled = false;
        }
        failStart(QStringLiteral("麦克风启动失败：") + error);
        return;
    }
    m_lastText.clear();
    m_lastSpeechAt = m_sessionStartedAt = m_clock->now();
    m_askedAgainAt.reset();
    // The new number lets finishIntent() tell this session's intent answers from earlier ones.
    ++m_session;
    m_request = newRequest();
    m_isAuthorized = m_isListening = m_isAwaiting = true;
    // Published after the flags and request are set, so the capture thread starts feeding the new
    // request only now.
    publishTapState();
    emit changed();
    setReply(QStringLiteral("我在，请说指令"));
    LogCenter::shared().info(kCategory, QStringLiteral("🔔 会话开始（按需唤醒，") + wholeSeconds(maxSession)
                                            + QStringLiteral("s 上限 / 静音 ") + wholeSeconds(silenceTimeout)
                                            + QStringLiteral("s 自动关）"));
    if (m_playStartSound)
        m_playStartSound();
    // Scheduled before the task starts: if startRecognitionTask() ends the session at once,
    // endSession() cancels this watchdog.
    scheduleWatchdog();
    // Last: a recognizer that cannot start ends the session right here, with its reply.
    startRecognitionTask(m_request);
}

void WakeWordDetector::shutDown()
{
    // The recognizer first: ending the session would terminate its process at once,
    // before the end of input and the grace it gets here.
    if (m_recognizer)
        m_recognizer->shutDown();
    // Reached from aboutToQuit as well as directly; a closed session needs no ending.
    if (m_isListening)
        endSession(QStringLiteral("程序退出"));
}

void WakeWordDetector::failStart(const QString& text)
{
    setReply(text);
    LogCenter::shared().error(kCategory, text);
    // endSession() logs only when listening was set, so a failure before listening leaves just the
    // error above.
    endSession(QStringLiteral("启动失败"));
}

std::shared_ptr<RecognitionRequest> WakeWordDetector::newRequest()
{
    // The queued call reaches the recognizer only while it exists, and is dropped with the
    // detector since `this` is its context.
    QPointer<SpeechRecognizer> recognizer = m_recognizer.get();
    return std::make_shared<RecognitionRequest>([this, recognizer] {
        // Capture thread: the recognizer picks the audio up on the GUI thread.
        QMetaObject::invokeMethod(
            this,
            [recognizer] {
                if (recognizer)
                    recognizer->audioAvailable();
            },
            Qt::QueuedConnection);
    });
}

void WakeWordDetector::installTapIfNeeded()
{
    if (m_tapInstalled)
        return;
    // The callback runs on the capture thread, not the GUI thread.
    m_engine->installTap([this](const qint16* samples, qsizetype count) { tapBlock(samples, count); });
    m_tapInstalled = true;
}

void WakeWordDetector::tapBlock(const qint16* samples, qsizetype count)
{
    std::shared_ptr<RecognitionRequest> request;
    {
        QMutexLocker lock(&m_tapMutex);
        // The request is copied under the lock and appended to outside it; the shared_ptr keeps a
        // request alive for this block even if the GUI thread drops m_request meanwhile.
        if (!m_tapListening)
            return;
        request = m_tapRequest;
    }
    if (request)
        request->append(samples, count);
    const float level = ::audioLevel(samples, count);
    QMetaObject::invokeMethod(this, [this, level] { setAudioLevel(level); }, Qt::QueuedConnection);
}

void WakeWordDetector::publishTapState()
{
    QMutexLocker lock(&m_tapMutex);
    // The capture thread's view changes only here; call it after any change to m_isListening or
    // m_request.
    m_tapListening = m_isListening;
    m_tapRequest = m_request;
}

void WakeWordDetector::setAudioLevel(float level)
{
    // An unchanged level emits no changed().
    if (m_audioLevel == level)
        return;
    m_audioLevel = level;
    emit changed();
}

void WakeWordDetector::scheduleWatchdog()
{
    // Assigning destroys the previous handle and cancels its pending run, so at most one watchdog
    // run is pending.
    m_watchdog = m_clock->after(watchdogInterval, [this] { runWatchdog(); });
}

void WakeWordDetector::runWatchdog()
{
    if (!m_isListening)
        return;
    const double now = m_clock->now();
    // A heard command waiting for its intent is not cut off by the limits, and a user
    // asked to speak again gets the silence limit's time to do so.
    const bool askedAgainJustNow = m_askedAgainAt && now - *m_askedAgainAt < silenceTimeout;
    // Any unanswered intent request holds back both limits.
    if (m_intentsUnderWay == 0 && !askedAgainJustNow && now - m_sessionStartedAt >= maxSession) {
        setReply(QStringLiteral("时间到，已关闭语音"));
        endSession(QStringLiteral("会话超过 ") + wholeSeconds(maxSession) + QStringLiteral("s"));
        return;
    }
    if (m_intentsUnderWay == 0 && now - m_lastSpeechAt >= silenceTimeout) {
        setReply(QStringLiteral("没听到，已关闭语音"));
        endSession(QStringLiteral("连续 ") + wholeSeconds(silenceTimeout) + QStringLiteral("s 无有效语音"));
        return;
    }
    // Rescheduled before the restart, so a task that ends the session at once cancels this run
    // through endSession().
    scheduleWatchdog();
    if (m_taskRestartDue && m_engine->isRunning()) {
        m_taskRestartDue = false;
        startRecognitionTask(m_request);
    }
}

void WakeWordDetector::endSession(const QString& reason)
{
    m_watchdog.reset();
    m_intentDebounceWork.reset();
    cancelTask();
    m_request.reset();
    m_taskRestartDue = false;
    m_lastText.clear();
    m_lastIntentText.clear();
    // Zeroed so that an answer arriving after the end cannot keep a later count above zero.
    m_intentsUnderWay = 0;
    if (m_tapInstalled) {
        m_engine->removeTap();
        m_tapInstalled = false;
    }
    if (m_engine->isRunning())
        m_engine->stop();
    if (m_recognizer)
        m_recognizer->endSession();
    // Read before clearing, so the end is logged only for a session that was open.
    const bool wasListening = m_isListening;
    m_isListening = m_isAwaiting = false;
    // Published after the flags are cleared, so the capture thread stops appending.
    publishTapState();
    emit changed();
    // Queued behind the levels the tap has already handed over.
    QMetaObject::invokeMethod(this, [this] { setAudioLevel(0.0f); }, Qt::QueuedConnection);
    if (wasListening)
        LogCenter::shared().info(kCategory, QStringLiteral("🔕 会话结束：") + reason + QStringLiteral("（麦克风已关闭）"));
}

void WakeWordDetector::setReply(const QString& text)
{
    LogCenter::shared().info(kCategory, QStringLiteral("回复：") + text);
    // Always queued, even on the GUI thread; an unchanged reply emits no changed().
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            if (m_replyText == text)
                return;
            m_replyText = text;
            emit changed();
        },
        Qt::QueuedConnection);
}

void WakeWordDetector::suspend()
{
    if (!m_isListening)
        return;
    // Only the tap goes: the engine, the task and the watchdog keep running, so the silence limit
    // still counts.
    if (m_tapInstalled) {
        m_engine->removeTap();
        m_tapInstalled = false;
    }
    LogCenter::shared().debug(kCategory, QStringLiteral("暂停麦克风采集（TTS 播放中）"));
}

void WakeWordDetector::resume()
{
    // Resumes only while the session is open and the engine still runs with at least one input
    // channel.
    if (!m_isListening || !m_engine->isRunning() || m_engine->inputChannelCount() < 1)
        return;
    installTapIfNeeded();
    LogCenter::shared().debug(kCategory, QStringLiteral("恢复麦克风采集"));
}
