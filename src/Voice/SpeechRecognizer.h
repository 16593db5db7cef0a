#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

// The audio of one recognition task. The microphone thread appends without blocking;
// at most kMaxQueuedBytes wait to be read, older blocks are dropped first.
class RecognitionRequest {
public:
    static constexpr qsizetype kMaxQueuedBytes = 2 * 16000 * 2;  // 2 s of 16 kHz s16 mono

    // Called on the appending thread when data arrives while nothing is waiting.
    explicit RecognitionRequest(std::function<void()> wakeUp = {});

    void append(const qint16* samples, qsizetype count);
    QByteArray takeAll();
    qsizetype queuedBytes() const;

private:
    mutable QMutex m_mutex;
    std::deque<QByteArray> m_blocks;
    qsizetype m_bytes = 0;
    std::function<void()> m_wakeUp;
};

// One running recognition: partial and final texts and errors, on the GUI thread. A
// cancelled task reports nothing more.
class RecognitionTask : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual void cancel() = 0;

signals:
    void resultReady(const QString& text, bool isFinal);
    void failed(const QString& description);
};

// Speech recognition for Simplified Chinese. GUI thread.
class SpeechRecognizer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool supportsOnDevice() const = 0;
    // A new task for the request; it does nothing until startTask(). Its signals are
    // connected in between, so a failure found while it starts reaches them, even one
    // reported before startTask() returns.
    virtual RecognitionTask* createTask(std::shared_ptr<RecognitionRequest> request) = 0;
    // Starts the task made last by createTask(); it reads the audio appended to its
    // request from now on.
    virtual void startTask(RecognitionTask* task) = 0;
    // The voice session is over: what it held is released.
    virtual void endSession() = 0;
    // The program quits: nothing the recognizer started may outlive it. Returns within a
    // short, fixed time.
    virtual void shutDown() {}
    // The recognizer itself went away (not just a task): the next task waits for the
    // session's next watchdog run, so a broken recognizer is not restarted in a loop.
    virtual bool mustWaitBeforeRestart() const { return false; }
    // The running task's request has new audio (called on the GUI thread).
    virtual void audioAvailable() {}
    // Set once the recognizer cannot go on in this voice session: the reply that tells the
    // user why. Cleared by endSession().
    virtual std::optional<QString> givenUp() const { return std::nullopt; }
};
