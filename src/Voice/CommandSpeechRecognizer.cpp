/*
 * Drives an external recognizer process for the voice session. startTask() starts the process when
 * none is running. writeAudio() moves queued PCM from the current task's request into its stdin
 * when the process starts, when the pipe takes bytes and when audio arrives. readOutput() turns
 * its stdout into lines for the task. processEnded() drops the process and reports the ending to
 * the task, while m_startsThisSession and m_givenUp decide whether a later task may start it
 * again. endSession() winds the process down in the background, and shutDown() waits for all of
 * them on the calling thread.
 */
#include "Voice/CommandSpeechRecognizer.h"

#include "Log/LogCenter.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

// report() turns each line into a signal until the task is cancelled or done; an error or a final
// line marks it done, so any later lines are dropped.
class CommandRecognitionTask : public RecognitionTask {
public:
    CommandRecognitionTask(std::shared_ptr<RecognitionRequest> request, QObject* parent)
        : RecognitionTask(parent)
        , request(std::move(request))
    {
    }
    void cancel() override { cancelled = true; }

    void report(const RecognizerLine& line)
    {
        if (cancelled || done)
            return;
        if (line.kind == RecognizerLine::Kind::Error || line.isFinal)
            done = true;
        if (line.kind == RecognizerLine::Kind::Error)
            emit failed(line.text);
        else
            emit resultReady(line.text, line.isFinal);
    }

    // Holds the audio queue that writeAudio() empties into the process.
    std::shared_ptr<RecognitionRequest> request;
    bool cancelled = false;
    bool done = false;
};

std::optional<QStringList> CommandSpeechRecognizer::configuredCommand(
    const std::function<std::optional<QString>(const QString&)>& environment, const QString& setting)
{
    // A set but blank variable falls back to the setting, just as an unset one does.
    QString text = environment(QStringLiteral("VTL_SPEECH_RECOGNIZER")).value_or(QString());
    if (text.trimmed().isEmpty())
        text = setting;
    // Splits with quoting rules but without a shell, e.g. "rec --lang zh" gives ["rec", "--lang",
    // "zh"]; an empty first word is rejected.
    const QStringList command = QProcess::splitCommand(text);
    if (command.isEmpty() || command.front().isEmpty())
        return std::nullopt;
    return command;
}

std::optional<QStringList> CommandSpeechRecognizer::usableCommand(
    const std::function<std::optional<QString>(const QString&)>& environment, const QString& setting)
{
    const std::optional<QStringList> command = configuredCommand(environment, setting);
    if (!command)
        return std::nullopt;
    const QString& program = command->front();
    const QFileInfo file(program);
    // A program containing a slash is checked as a file path; a bare name must be found on PATH.
    const bool runnable = program.contains(u'/') ? file.isFile() && file.isExecutable()
                                                 : !QStandardPaths::findExecutable(program).isEmpty();
    if (runnable)
        return command;
    LogCenter::shared().error(QStringLiteral("语音唤醒"), QStringLiteral("识别器命令不存在或不可执行：") + program);
    return std::nullopt;
}

CommandSpeechRecognizer::CommandSpeechRecognizer(QStringList command, QObject* parent)
    : SpeechRecognizer(parent)
    , m_command(std::move(command))
{
}

CommandSpeechRecognizer::~CommandSpeechRecognizer()
{
    // The session's process and any still being stopped.
    for (QProcess* process : findChildren<QProcess*>()) {
        process->disconnect(this);
        process->kill();
        process->waitForFinished(kKillAfterMs);
        delete process;
    }
}

RecognitionTask* CommandSpeechRecognizer::createTask(std::shared_ptr<RecognitionRequest> request)
{
    // The task is a child of this recognizer; m_task is a QPointer and turns null if the task is
    // deleted.
    auto* task = new CommandRecognitionTask(std::move(request), this);
    m_task = task;
    return task;
}

void CommandSpeechRecognizer::startTask(RecognitionTask* task)
{
    // Only the task created last may start; any other is ignored.
    if (!m_task || m_task != task)
        return;
    if (m_givenUp) {
        CommandRecognitionTask* current = m_task;
        // Once given up, the task fails with the stored reason, queued so the failure arrives on a
        // later loop turn, after startTask() has returned.
        QMetaObject::invokeMethod(
            current, [current, reason = *m_givenUp] { current->report({RecognizerLine::Kind::Error, reason, false}); },
            Qt::QueuedConnection);
        return;
    }
    // A failure Qt finds inside start() (no descriptors left for the pipes, a failed fork)
    // is reported to the task before this returns.
    if (!m_process)
        startProcess();
    // Audio that waited for this task goes out as soon as the loop runs again.
    QMetaObject::invokeMethod(this, &CommandSpeechRecognizer::writeAudio, Qt::QueuedConnection);
}

void CommandSpeechRecognizer::startProcess()
{
    // The line reader is reset with each new process, so a partial line from the previous one is
    // not joined to the new output.
    m_processGone = false;
    ++m_startsThisSession;
    m_reader = RecognizerLineReader();
    m_process = new QProcess(this);
    // The recognizer's stderr goes to this program's stderr, leaving stdout for JSON lines.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Audio is written when the process starts and again each time the pipe drains, so writing
    // keeps pace with what the process reads.
    connect(m_process, &QProcess::started, this, &CommandSpeechRecognizer::writeAudio);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &CommandSpeechRecognizer::readOutput);
    connect(m_process, &QProcess::bytesWritten, this, &CommandSpeechRecognizer::writeAudio);
    // Only FailedToStart is acted on here.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            // Started again it would fail the same way.
            m_givenUp = QStringLiteral("语音识别器无法启动，已关闭语音");
            processEnded(QStringLiteral("识别器无法启动：") + m_process->errorString());
        }
    });
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        // Drains what is left on stdout first, so a last line written before exit still reaches
        // the task.
        readOutput();
        processEnded(status == QProcess::CrashExit ? QStringLiteral("识别器进程异常退出")
                                                   : QStringLiteral("识别器进程已退出（退出码 ") + QString::number(code)
                                                         + QStringLiteral("）"));
    });
    // The first word is the program, and the rest are passed to it as arguments.
    m_process->start(m_command.front(), m_command.mid(1));
}

void CommandSpeechRecognizer::audioAvailable()
{
    writeAudio();
}

void CommandSpeechRecognizer::writeAudio()
{
    // Nothing is written until a task exists and the process is Running; the started signal calls
    // this again.
    if (!m_task || !m_process || m_process->state() != QProcess::Running)
        return;
    // The pipe takes what the process reads; what it has not read yet counts against the
    // request's 2 s, so a stalled recognizer loses the oldest audio, not memory.
    if (m_process->bytesToWrite() >= RecognitionRequest::kMaxQueuedBytes)
        return;
    // Takes every queued block at once and leaves the request empty.
    const QByteArray audio = m_task->request->takeAll();
    if (!audio.isEmpty())
        m_process->write(audio);
}

void CommandSpeechRecognizer::readOutput()
{
    if (!m_process)
        return;
    // Each line the reader gives back goes to the current task; with no task it is dropped.
    for (const RecognizerLine& line : m_reader.feed(m_process->readAllStandardOutput())) {
        if (m_task)
            m_task->report(line);
    }
}

void CommandSpeechRecognizer::processEnded(const QString& description)
{
    // The first call clears m_process and disconnects it, so any later signal from the same
    // process does nothing here; deleteLater is used because this runs inside that process's own
    // signal.
    if (!m_process)
        return;
    m_process->disconnect(this);
    m_process->deleteLater();
    m_process = nullptr;
    m_processGone = true;
    // The second process to end in one session sets m_givenUp: the first start makes the count 1
    // and a restart makes it 2. The task is still told of this ending, and the next startTask()
    // fails at once.
    if (m_startsThisSession >= 2 && !m_givenUp)
        m_givenUp = QStringLiteral("语音识别器反复退出，已关闭语音");
    if (m_task)
        m_task->report({RecognizerLine::Kind::Error, description, false});
}

void CommandSpeechRecognizer::endSession()
{
    if (m_task)
        m_task->cancel();
    m_task = nullptr;
    // Clears the per-session state, so the next session may start the program again even after it
    // was given up.
    m_processGone = false;
    m_startsThisSession = 0;
    m_givenUp.reset();
    // Returns at once; stopProcess() does not wait for the process to end.
    stopProcess();
}

void CommandSpeechRecognizer::shutDown()
{
    if (m_task)
        m_task->cancel();
    m_task = nullptr;
    // Only the pointer is cleared here; the process itself is handled with the other children
    // below.
    m_process = nullptr;  // one of the children below
    // The session's process and any still being stopped after an earlier session.
    QList<QProcess*> running;
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        process->disconnect(this);
        if (process->state() == QProcess::NotRunning) {
            delete process;
            continue;
        }
        // Closing stdin gives end of input, the first of the three ways used to ask a process to
        // end.
        process->closeWriteChannel();
        running << process;
    }
    // Waits for them together, at most `ms` in all, and forgets those that have ended.
    const auto waitForAll = [&running](int ms) {
        // One deadline covers the whole list, so later processes get only the time the earlier
        // ones left, 300 ms in all rather than 300 ms each.
        const QDeadlineTimer deadline(ms);
        for (QProcess* process : std::as_const(running)) {
            if (process->state() != QProcess::NotRunning)
                process->waitForFinished(int(std::max<qint64>(0, deadline.remainingTime())));
        }
        running.removeIf([](QProcess* process) {
            if (process->state() != QProcess::NotRunning)
                return false;
            // A finished process is deleted as it is removed from the list.
            delete process;
            return true;
        });
    };
    waitForAll(kQuitEndOfInputMs);
    for (QProcess* process : std::as_const(running))
        process->terminate();
    waitForAll(kQuitTerminateMs);
    for (QProcess* process : std::as_const(running))
        process->kill();
    waitForAll(kQuitKillMs);
    // One still there cannot even be killed (stuck in the kernel); deleting it would wait
    // for it, so it is left as it is.
    m_processGone = false;
    m_startsThisSession = 0;
    m_givenUp.reset();
}

void CommandSpeechRecognizer::stopProcess()
{
    if (!m_process)
        return;
    QProcess* process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    // A process that has already ended can go now; a running one deletes itself when it finishes.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->closeWriteChannel();
    // SIGTERM after end of input, then a kill after kKillAfterMs. With the process as the timer's
    // context, the kill is skipped if it has already finished and been deleted.
    process->terminate();
    QTimer::singleShot(kKillAfterMs, process, [process] { process->kill(); });
}
