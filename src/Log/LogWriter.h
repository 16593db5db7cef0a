#pragma once

#include "Log/LogEntry.h"
#include "Log/LogFile.h"

#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// The log's writer thread. Producers push onto a lock-free multi-producer queue
// (Vyukov's intrusive MPSC list) and wake the writer through an atomic counter, so
// logging never takes a lock or touches the disk on the caller's thread. The writer
// drains whatever is queued, appends it to the file in order, then hands the batch on.
class LogWriter {
public:
    using Deliver = std::function<void(QList<LogEntry> batch, bool clearFirst)>;
    using PathProvider = std::function<QString()>;

    LogWriter(PathProvider path, Deliver deliver);
    ~LogWriter();

    void push(LogEntry entry);
    void pushClear();
    void flush();
    // Writes what is queued and ends the writer thread. Entries pushed afterwards are
    // written on the caller's thread. For the end of the application: Qt's statics the
    // formatting uses are gone once static destruction starts, and no thread of ours
    // may still be formatting then.
    void shutdown();
    QString filePath() const;

private:
    struct Node {
        LogEntry entry;
        bool clearMarker = false;
        std::atomic<Node*> next{nullptr};
    };

    void enqueue(Node* node);
    Node* pop();
    void run();
    // Drains the queue, writes and delivers it; returns once the queue is empty. Run by
    // the writer thread, or after shutdown() by one caller at a time.
    void drain();
    QList<LogEntry> writeLines(const QByteArray& bytes);

    std::atomic<Node*> m_head;
    Node* m_tail;  // writer thread only
    Node m_stub;

    std::atomic<std::uint64_t> m_enqueued{0};
    std::atomic<std::uint64_t> m_written{0};
    std::atomic<std::uint32_t> m_wake{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_threadEnded{false};
    std::mutex m_lateWriters;  // serializes drain() once the thread has ended

    PathProvider m_pathProvider;
    Deliver m_deliver;
    QString m_path;  // set once by the writer thread
    std::atomic<bool> m_pathKnown{false};
    std::optional<LogFile> m_file;  // writer thread only
    std::thread m_thread;
};
