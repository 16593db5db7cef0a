#pragma once

#include "Voice/RecognizerLineReader.h"
#include "Voice/SpeechRecognizer.h"

#include <QPointer>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <optional>

class CommandRecognitionTask;

// Recognition by an external command (run without a shell), one process per voice
// session: its stdin gets s16le 16 kHz mono PCM, its stdout gives JSON lines
// {"text","final"} or {"error"}. A final line ends the task; the next task reads on from
// the same process. The process ending while a task runs is that task's error; it is
// started again once in a session, and a program that cannot start is not tried again.
class CommandSpeechRecognizer : public SpeechRecognizer {
    Q_OBJECT

public:
    // How long a terminated process may take before it is killed.
    static constexpr int kKillAfterMs = 1000;
    // At the program's quit, on the GUI thread: how long a process may take to end after
    // end of input, then after SIGTERM, then after SIGKILL. All processes wait together,
    // so shutDown() holds the GUI thread 0.9 s at most.
    static constexpr int kQuitEndOfInputMs = 300;
    static constexpr int kQuitTerminateMs = 300;
    static constexpr int kQuitKillMs = 300;

    // VTL_SPEECH_RECOGNIZER, else the setting "voice.recognizer", split into program and
    // arguments; none when neither names a program.
    static std::optional<QStringList> configuredCommand(const std::function<std::optional<QString>(const QString&)>& environment,
                                                        const QString& setting);

    // The configured command when its program can be run (a path to an executable file,
    // or a name found on PATH); a configured program that cannot is logged as missing.
    static std::optional<QStringList> usableCommand(const std::function<std::optional<QString>(const QString&)>& environment,
                                                    const QString& setting);

    explicit CommandSpeechRecognizer(QStringList command, QObject* parent = nullptr);
    ~CommandSpeechRecognizer() override;

    bool supportsOnDevice() const override { return true; }
    RecognitionTask* createTask(std::shared_ptr<RecognitionRequest> request) override;
    void startTask(RecognitionTask* task) override;
    void endSession() override;
    void shutDown() override;
    bool mustWaitBeforeRestart() const override { return m_processGone; }
    void audioAvailable() override;
    std::optional<QString> givenUp() const override { return m_givenUp; }

private:
    void startProcess();
    void writeAudio();
    void readOutput();
    void processEnded(const QString& description);
    void stopProcess();

    QStringList m_command;
    QProcess* m_process = nullptr;
    RecognizerLineReader m_reader;
    QPointer<CommandRecognitionTask> m_task;
    bool m_processGone = false;
    int m_startsThisSession = 0;  // a process that ends is started again once per session, not more
    std::optional<QString> m_givenUp;
};
