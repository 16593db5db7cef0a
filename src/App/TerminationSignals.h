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
// at once; when the GUI thread has not picked it up within the grace time (it is busy, for
// example loading a very long device list before the window shows), the watcher flushes
// the log and ends the process itself, so a signal is honoured at any point. One instance
// per process.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    using ForcedExit = std::function<void(int signalNumber)>;
    static constexpr std::chrono::milliseconds kGrace{1000};

    // forcedExit: what ends the process when the GUI thread does not answer (default:
    // _exit with 128 + the signal number).
    explicit TerminationSignals(QObject* parent = nullptr, std::chrono::milliseconds grace = kGrace,
                                ForcedExit forcedExit = {});
    ~TerminationSignals() override;

    bool isInstalled() const { return m_watcher.joinable(); }

signals:
    void terminationRequested(int signalNumber);

private:
    void watch();
    void answer(int signalNumber);

    std::chrono::milliseconds m_grace;
    ForcedExit m_forcedExit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_answered = false;  // guarded by m_mutex
    bool m_stopping = false;  // guarded by m_mutex
    std::thread m_watcher;
};
