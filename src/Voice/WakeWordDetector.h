#pragma once

#include "Voice/AudioCapture.h"
#include "Voice/Intent.h"
#include "Voice/IntentParser.h"
#include "Voice/SessionClock.h"
#include "Voice/SpeechRecognizer.h"
#include "Voice/WakeAction.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class HotKeyCenter;

// The spoken-command session. It never listens on its own: the hot key or the toolbar
// indicator opens it; it closes once a command is understood, after 6 s without new
// speech, after 15 s in all, or on a second press. Recognized text that stays unchanged
// for 0.6 s goes to the voice backend's intent service, else to the local keywords, and
// the resulting action goes to onAction. Published state changes on the GUI thread.
// The application's quit (a signal, the last window closed) ends the session and every
// recognizer process.
class WakeWordDetector : public QObject {
    Q_OBJECT

public:
    static constexpr double silenceTimeout = 6.0;
    static constexpr double maxSession = 15.0;
    static constexpr double debounceInterval = 0.6;
    static constexpr double watchdogInterval = 0.5;

    // What the session works with; tests bring their own.
    struct Dependencies {
        std::shared_ptr<SessionClock> clock;
        std::unique_ptr<AudioCapture> engine;
        std::unique_ptr<SpeechRecognizer> recognizer;  // null: none configured
        IntentParser intents{QString()};
        HotKeyCenter* hotKeys = nullptr;
        std::function<void()> playStartSound;
    };
    static Dependencies defaultDependencies();

    explicit WakeWordDetector(Dependencies dependencies, QObject* parent = nullptr);
    ~WakeWordDetector() override;

    static WakeWordDetector& shared();

    const QString wakeWord = QString::fromUtf16(kWakeWord);

    // Receives each resolved action on the GUI thread, after the session has ended.
    std::function<void(const WakeAction&)> onAction;

    bool isAuthorized() const { return m_isAuthorized; }
    bool isListening() const { return m_isListening; }
    QString lastTranscript() const { return m_lastTranscript; }
    QString replyText() const { return m_replyText; }
    bool isAwaiting() const { return m_isAwaiting; }
    float audioLevel() const { return m_audioLevel; }
    bool hotKeyReady() const { return m_hotKeyReady; }

    void prepare();
    void toggle();
    void beginSession();
    // Any thread: logged at once, published on the GUI thread.
    void setReply(const QString& text);
    void suspend();
    void resume();

    static WakeAction convert(const Intent& intent);
    struct CameraAlias {
        QString room;
        QStringList aliases;
    };
    static const QList<CameraAlias>& cameraAliases();
    static std::optional<WakeAction> parseCommand(const QString& text);

signals:
    // Any published property changed.
    void changed();

private:
    static constexpr const char16_t* kWakeWord = u"云朵朵";

    void failStart(const QString& text);
    void shutDown();
    void endSession(const QString& reason);
    void scheduleWatchdog();
    void runWatchdog();
    void installTapIfNeeded();
    void tapBlock(const qint16* samples, qsizetype count);
    void publishTapState();
    void setAudioLevel(float level);
    std::shared_ptr<RecognitionRequest> newRequest();

    void startRecognitionTask(std::shared_ptr<RecognitionRequest> request);
    void handleRecognition(const std::optional<QString>& text, bool isFinal, const std::optional<QString>& error);
    void cancelTask();
    void restartTask();
    void scheduleIntentParse(const QString& text, std::optional<double> debounce = std::nullopt);
    void resolveIntent(const QString& text);
    void finishIntent(const QString& text, quint64 session, const std::optional<Intent>& intent);

    std::shared_ptr<SessionClock> m_clock;
    std::unique_ptr<AudioCapture> m_engine;
    std::unique_ptr<SpeechRecognizer> m_recognizer;
    IntentParser m_intents;
    HotKeyCenter* m_hotKeys;
    std::function<void()> m_playStartSound;

    bool m_isAuthorized = false;
    bool m_isListening = false;
    QString m_lastTranscript;
    QString m_replyText;
    bool m_isAwaiting = false;
    float m_audioLevel = 0.0f;
    bool m_hotKeyReady = false;

    std::shared_ptr<RecognitionRequest> m_request;
    QPointer<RecognitionTask> m_task;
    bool m_taskRestartDue = false;  // a broken recognizer waits for the next watchdog run
    bool m_tapInstalled = false;
    QString m_lastText;
    double m_lastSpeechAt = 0.0;
    double m_sessionStartedAt = 0.0;
    // When a failed intent answer asked the user to speak again: the length limit leaves
    // them the silence limit's time from then.
    std::optional<double> m_askedAgainAt;
    std::unique_ptr<ScheduledWork> m_watchdog;
    QString m_lastIntentText;
    std::unique_ptr<ScheduledWork> m_intentDebounceWork;
    quint64 m_session = 0;  // numbers sessions, so a late intent answer finds its own
    int m_intentsUnderWay = 0;  // intent requests of this session not answered yet

    // What the capture thread reads: whether to take audio, and where it goes.
    QMutex m_tapMutex;
    bool m_tapListening = false;
    std::shared_ptr<RecognitionRequest> m_tapRequest;
};
