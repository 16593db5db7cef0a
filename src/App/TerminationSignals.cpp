/*
 * A self-pipe carries each SIGINT or SIGTERM from the handler to a watcher thread, which queues
 * answer() onto the object's thread and waits up to the grace time. answer() marks the wait as met
 * and emits terminationRequested; a timeout runs the last writes, flushes the log and calls the
 * forced exit.
 */
#include "App/TerminationSignals.h"

#include "Log/LogCenter.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe is global because the signal handler can reach no object; -1 means no instance is
// installed.
int g_pipe[2] = {-1, -1};
// Signal numbers are never zero, so this byte can only mean that the watcher should stop.
constexpr unsigned char kStopByte = 0;

// Only async-signal-safe work here: one byte into the pipe.
void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent, std::chrono::milliseconds grace, ForcedExit forcedExit)
    : QObject(parent)
    , m_grace(grace)
    , m_forcedExit(forcedExit ? std::move(forcedExit) : ForcedExit([](int signalNumber) { ::_exit(128 + signalNumber); }))
{
    // An open pipe means another instance already owns the signals, so this one stays uninstalled.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC) != 0) {
        LogCenter::shared().warn(QStringLiteral("启动"), QStringLiteral("无法接管退出信号"));
        return;
    }
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);  // the handler never blocks
    // The watcher starts before the handlers are set, so the first signal already has a reader.
    m_watcher = std::thread([this] { watch(); });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_watcher.joinable())
        return;
    // The default handlers come back first, so no signal writes into the pipe after it is closed.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    // The notify above wakes a watcher inside a grace wait; this byte wakes one blocked in read().
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &kStopByte, 1);
    m_watcher.join();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::setLastWrites(std::function<void()> lastWrites)
{
    std::lock_guard lock(m_mutex);
    m_lastWrites = std::move(lastWrites);
}

void TerminationSignals::answer(int signalNumber)
{
    {
        std::lock_guard lock(m_mutex);
        m_answered = true;
    }
    m_changed.notify_all();
    emit terminationRequested(signalNumber);
}

// The watcher thread: hands each signal to the GUI thread, then gives it the grace time.
void TerminationSignals::watch()
{
    for (;;) {
        unsigned char byte = kStopByte;
        const ssize_t n = ::read(g_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != 1 || byte == kStopByte)
            return;
        const int signalNumber = byte;
        {
            std::lock_guard lock(m_mutex);
            // Cleared before posting, so an answer to an earlier signal cannot count for this one.
            m_answered = false;
        }
        QMetaObject::invokeMethod(this, [this, signalNumber] { answer(signalNumber); }, Qt::QueuedConnection);
        std::unique_lock lock(m_mutex);
        if (m_changed.wait_for(lock, m_grace, [this] { return m_answered || m_stopping; })) {
            if (m_stopping)
                return;
            continue;
        }
        // Copied under the lock and called after unlocking, so setLastWrites() is not blocked
        // while the writes run.
        const std::function<void()> lastWrites = m_lastWrites;
        lock.unlock();
        LogCenter::shared().warn(QStringLiteral("启动"),
                                 QStringLiteral("收到退出信号 %1，界面线程 %2 毫秒内未响应，直接退出")
                                     .arg(signalNumber)
                                     .arg(m_grace.count()));
        if (lastWrites)
            lastWrites();
        LogCenter::shared().flush();
        // With the default forced exit, SIGTERM (15) ends the process with status 143.
        m_forcedExit(signalNumber);
        return;
    }
}
