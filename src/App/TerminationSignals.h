#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Turns SIGINT and SIGTERM into a signal on the GUI thread, so that they end the program
// through the same quit path as closing the window. A watcher thread takes each signal up
// at once; when the GUI thread has not picked it up within the grace time (it is stuck), the
// watcher does the last writes, flushes the log and ends the process itself, so a signal is
// honoured at any point. The grace is long: a busy machine may keep a healthy GUI thread
// away for seconds, and only a stuck one should skip the quit path. One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    using ForcedExit = std::function<void(int signalNumber)>;
    // Desktop sessions wait about ten seconds before they kill; the forced exit comes first.
    static constexpr std::chrono::milliseconds kGrace{8000};

    // forcedExit: what ends the process when the GUI thread does not answer (default:
    // _exit with 128 + the signal number).
    explicit TerminationSignals(QObject* parent = nullptr, std::chrono::milliseconds grace = kGrace,
                                ForcedExit forcedExit = {});
    ~TerminationSignals() override;

    bool isInstalled() const { return m_watcher.joinable(); }

    // Runs on the watcher thread just before a forced exit, while the GUI thread is stuck:
    // saves that must not be lost. It may touch only state that is safe from any thread.
    void setLastWrites(std::function<void()> lastWrites);

signals:
    void terminationRequested(int signalNumber);

private:
    void watch();
    void answer(int signalNumber);

    std::chrono::milliseconds m_grace;
    ForcedExit m_forcedExit;
    std::function<void()> m_lastWrites;  // guarded by m_mutex
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_answered = false;  // guarded by m_mutex
    bool m_stopping = false;  // guarded by m_mutex
    std::thread m_watcher;
};
