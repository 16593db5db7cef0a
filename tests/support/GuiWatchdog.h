#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// Watches that the GUI thread's event loop keeps turning: from a thread of its own it
// posts an empty call and waits for it, over and over. A call not taken up within the
// generous limit is a block (no timing verdict: a turning loop answers in far less);
// then `onBlock` runs on the watchdog's thread, to free whatever the block waits on.
class GuiWatchdog {
public:
    explicit GuiWatchdog(std::function<void()> onBlock, std::chrono::seconds limit = std::chrono::seconds(20))
        : m_onBlock(std::move(onBlock))
        , m_limit(limit)
        , m_thread([this] { run(); })
    {
    }
    ~GuiWatchdog()
    {
        m_stop = true;
        m_thread.join();
    }

    bool caughtBlock() const { return m_caught; }

private:
    void run()
    {
        using namespace std::chrono;
        while (!m_stop) {
            auto answered = std::make_shared<std::atomic<bool>>(false);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [answered] { *answered = true; });
            const auto deadline = steady_clock::now() + m_limit;
            while (!*answered && !m_stop && steady_clock::now() < deadline)
                std::this_thread::sleep_for(milliseconds(20));
            if (!*answered && !m_stop) {
                m_caught = true;
                m_onBlock();
                while (!*answered && !m_stop)
                    std::this_thread::sleep_for(milliseconds(20));
            }
        }
    }

    std::function<void()> m_onBlock;
    std::chrono::seconds m_limit;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_caught{false};
    std::thread m_thread;
};
