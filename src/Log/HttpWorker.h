#pragma once

#include "Log/HttpTransfer.h"

#include <QSet>
#include <QString>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Http {

// The one thread that carries out every exchange, on a libcurl multi handle: it reads
// each body as it arrives into its transfer's buffer up to the limit, enforces each
// deadline and follows redirects itself, so no caller's thread ever waits on a peer.
class Worker {
public:
    static Worker& instance();

    void start(std::shared_ptr<Transfer> transfer);
    // Makes the thread look at cancelled transfers now.
    void wake();

private:
    Worker();
    void run();
    void begin(const std::shared_ptr<Transfer>& transfer);
    void configure(Transfer& transfer, long remainingMs);
    void completed(void* easy, int code);
    bool follow(const std::shared_ptr<Transfer>& transfer, long status);
    void end(const std::shared_ptr<Transfer>& transfer, Outcome outcome);
    void release(Transfer& transfer);
    void dropCancelled();
    void stop();
    // Logs an option the libcurl in use refuses, once per option.
    void refused(const QString& option, const char* why);

    std::mutex m_lock;
    std::vector<std::shared_ptr<Transfer>> m_incoming;  // under m_lock
    bool m_stopping = false;                             // under m_lock
    void* m_multi = nullptr;
    std::vector<std::shared_ptr<Transfer>> m_active;  // the worker thread's
    QSet<QString> m_refusedOptions;                    // the worker thread's, once it runs
    std::thread m_thread;
};

}  // namespace Http
