// The second half of the voice session: recognized text to an intent, and the intent
// (or the local keywords) to an action for the main window.
#include "Voice/WakeWordDetector.h"

#include "Log/LogCenter.h"

#include <QCoreApplication>

namespace {

const QString kCategory = QStringLiteral("语音唤醒");

}  // namespace

void WakeWordDetector::startRecognitionTask(std::shared_ptr<RecognitionRequest> request)
{
    if (!m_recognizer) {
        m_task = nullptr;
        return;
    }
    RecognitionTask* task = m_recognizer->createTask(std::move(request));
    m_task = task;
    // Connected before it starts: a recognizer that cannot start says so at once, and
    // the session ends with its reply instead of waiting for the silence limit.
    connect(task, &RecognitionTask::resultReady, this,
            [this](const QString& text, bool isFinal) { handleRecognition(text, isFinal, std::nullopt); });
    connect(task, &RecognitionTask::failed, this,
            [this](const QString& description) { handleRecognition(std::nullopt, false, description); });
    m_recognizer->startTask(task);
}

void WakeWordDetector::handleRecognition(const std::optional<QString>& text, bool isFinal, const std::optional<QString>& error)
{
    if (text && *text != m_lastText) {
        m_lastText = *text;
        m_lastTranscript = *text;
        if (!text->isEmpty())
            m_lastSpeechAt = m_clock->now();
        emit changed();
        // One character is not enough for a command.
        if (m_isListening && text->toUcs4().size() > 1)
            scheduleIntentParse(*text);
    }
    if (error)
        LogCenter::shared().warn(kCategory, QStringLiteral("识别错误：") + *error);
    if (error && m_isListening && m_recognizer) {
        if (const std::optional<QString> reply = m_recognizer->givenUp()) {
            setReply(*reply);
            endSession(QStringLiteral("识别器不可用：") + *error);
            return;
        }
    }
    if ((error || isFinal) && m_isListening)
        restartTask();
}

void WakeWordDetector::cancelTask()
{
    if (!m_task)
        return;
    m_task->disconnect(this);
    m_task->cancel();
    m_task->deleteLater();
    m_task = nullptr;
}

void WakeWordDetector::restartTask()
{
    cancelTask();
    m_request.reset();
    m_lastText.clear();
    if (m_isListening && m_engine->isRunning()) {
        m_request = newRequest();
        if (m_recognizer && m_recognizer->mustWaitBeforeRestart())
            m_taskRestartDue = true;
        else
            startRecognitionTask(m_request);
    }
    publishTapState();
}

void WakeWordDetector::scheduleIntentParse(const QString& text, std::optional<double> debounce)
{
    m_lastIntentText = text;
    m_intentDebounceWork = m_clock->after(debounce.value_or(debounceInterval), [this, text] {
        if (m_isListening && m_lastIntentText == text)
            resolveIntent(text);
    });
}

void WakeWordDetector::resolveIntent(const QString& text)
{
    LogCenter::shared().info(kCategory, QStringLiteral("意图识别中：") + text);
    // Until it is answered the limits wait: the request's own deadline bounds the wait.
    ++m_intentsUnderWay;
    const quint64 session = m_session;
    QPointer<WakeWordDetector> self(this);
    m_intents.parse(text, [self, text, session](std::optional<Intent> intent) {
        // Always through the event loop: the answer may come at once or from elsewhere.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, text, session, intent] {
                if (self)
                    self->finishIntent(text, session, intent);
            },
            Qt::QueuedConnection);
    });
}

void WakeWordDetector::finishIntent(const QString& text, quint64 session, const std::optional<Intent>& intent)
{
    // An answer belongs to its own session: it must not end a later one or run there.
    if (session != m_session && m_isListening) {
        LogCenter::shared().debug(kCategory, QStringLiteral("丢弃上一会话的意图结果：") + text);
        return;
    }
    if (session == m_session && m_intentsUnderWay > 0)
        --m_intentsUnderWay;
    if (intent) {
        endSession(QStringLiteral("已解析指令"));
        if (onAction)
            onAction(convert(*intent));
        return;
    }
    LogCenter::shared().warn(kCategory, QStringLiteral("DeepSeek 意图识别失败，降级本地关键词匹配"));
    if (const std::optional<WakeAction> action = parseCommand(text)) {
        endSession(QStringLiteral("已解析指令（本地关键词）"));
        if (onAction)
            onAction(*action);
        return;
    }
    setReply(QStringLiteral("没听清，再说一次"));
    // The user is asked to speak again: the silence limit counts from now.
    if (m_isListening)
        m_askedAgainAt = m_lastSpeechAt = m_clock->now();
}
