#include "Log/LogWriter.h"

LogWriter::LogWriter(PathProvider path, Deliver deliver)
    : m_head(&m_stub), m_tail(&m_stub), m_pathProvider(std::move(path)), m_deliver(std::move(deliver))
{
    m_thread = std::thread([this] { run(); });
}

LogWriter::~LogWriter()
{
    shutdown();
}

void LogWriter::shutdown()
{
    m_stop.store(true);
    m_wake.fetch_add(1, std::memory_order_release);
    m_wake.notify_one();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    m_threadEnded.store(true);
    // Pairs with the fence in enqueue(): either that push sees the thread ended and
    // writes its own entry, or this drain sees the entry.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::lock_guard lock(m_lateWriters);
    drain();
}

void LogWriter::push(LogEntry entry)
{
    auto* node = new Node;
    node->entry = std::move(entry);
    enqueue(node);
}

void LogWriter::pushClear()
{
    auto* node = new Node;
    node->clearMarker = true;
    enqueue(node);
}

void LogWriter::enqueue(Node* node)
{
    m_enqueued.fetch_add(1, std::memory_order_relaxed);
    Node* prev = m_head.exchange(node, std::memory_order_acq_rel);
    prev->next.store(node, std::memory_order_release);
    m_wake.fetch_add(1, std::memory_order_release);
    m_wake.notify_one();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_threadEnded.load()) {
        std::lock_guard lock(m_lateWriters);
        drain();
    }
}

// Single consumer. Returns nullptr when the queue is empty or a push is half done;
// the pushing thread bumps m_wake after linking, so the writer looks again.
LogWriter::Node* LogWriter::pop()
{
    Node* tail = m_tail;
    Node* next = tail->next.load(std::memory_order_acquire);
    if (tail == &m_stub) {
        if (!next)
            return nullptr;
        m_tail = next;
        tail = next;
        next = next->next.load(std::memory_order_acquire);
    }
    if (next) {
        m_tail = next;
        return tail;
    }
    if (tail != m_head.load(std::memory_order_acquire))
        return nullptr;
    m_stub.next.store(nullptr, std::memory_order_relaxed);
    Node* prev = m_head.exchange(&m_stub, std::memory_order_acq_rel);
    prev->next.store(&m_stub, std::memory_order_release);
    next = tail->next.load(std::memory_order_acquire);
    if (next) {
        m_tail = next;
        return tail;
    }
    return nullptr;
}

void LogWriter::flush()
{
    const std::uint64_t target = m_enqueued.load(std::memory_order_acquire);
    std::uint64_t done = m_written.load(std::memory_order_acquire);
    while (done < target) {
        m_written.wait(done, std::memory_order_acquire);
        done = m_written.load(std::memory_order_acquire);
    }
}

QString LogWriter::filePath() const
{
    return m_pathKnown.load(std::memory_order_acquire) ? m_path : m_pathProvider();
}

// Returns the file's own notes (moved aside, paused, resumed) for the history.
QList<LogEntry> LogWriter::writeLines(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    if (!m_pathKnown.load(std::memory_order_relaxed)) {
        m_path = m_pathProvider();
        m_file.emplace(m_path);
        m_pathKnown.store(true, std::memory_order_release);
    }
    return m_file->append(bytes);
}

void LogWriter::run()
{
    for (;;) {
        const std::uint32_t seen = m_wake.load(std::memory_order_acquire);
        drain();
        if (m_stop.load(std::memory_order_acquire))
            return;
        m_wake.wait(seen, std::memory_order_acquire);
    }
}

void LogWriter::drain()
{
    QByteArray bytes;
    QList<LogEntry> batch;
    bool clearFirst = false;
    std::uint64_t count = 0;

    auto deliver = [&] {
        // The file's notes stand before the lines, in the history as in the file.
        if (QList<LogEntry> notes = writeLines(bytes); !notes.isEmpty())
            batch = notes + batch;
        bytes.clear();
        // Once the thread has ended the application is going away: the file only.
        if ((!batch.isEmpty() || clearFirst) && !m_threadEnded.load(std::memory_order_relaxed))
            m_deliver(std::move(batch), clearFirst);
        batch = {};
        clearFirst = false;
        m_written.fetch_add(count, std::memory_order_release);
        m_written.notify_all();
        count = 0;
    };

    while (Node* node = pop()) {
        ++count;
        if (node->clearMarker) {
            // Entries before the marker go out first; the clear then applies to them.
            deliver();
            clearFirst = true;
        } else {
            bytes += formatLogLine(node->entry).toUtf8();
            bytes += '\n';
            batch.append(std::move(node->entry));
        }
        delete node;
        if (batch.size() >= 512)
            deliver();
    }
    deliver();
}
