#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vtltest {

// Something a person or another program may leave where the program keeps a file.
struct PlantedFile {
    enum class Kind { Fifo, LinkToFifo, LinkToFile, Junk, Oversized, Unreadable };
    Kind kind;
    qint64 size = 0;   // Junk and Oversized: how many bytes (Oversized is sparse)
    QByteArray bytes;  // LinkToFile: what its target holds, best a file the reader would take

    const char* name() const;
    bool isLink() const { return kind == Kind::LinkToFifo || kind == Kind::LinkToFile; }
    // Puts it at path (replacing what is there); a link's target goes beside it.
    void plant(const QString& path) const;
    // Whether path holds this very thing: the same bytes, a FIFO, the same link (its
    // target a FIFO, or the same bytes with the modification time they were planted with).
    bool isAt(const QString& path) const;
};

// The cases every reader of a data file meets; oversized goes just beyond limit.
QList<PlantedFile> plantedFiles(qint64 limit);

// Paths beside path named "<file name>.<tag>-…": what was set aside.
QStringList filesSetAside(const QString& path, const QString& tag = QStringLiteral("corrupt"));

// Aborts the test program with a message when it is still alive after timeout: a call
// that hangs (an open() blocked on a FIFO) fails the test instead of stalling the run.
// Only a bound on a broken run, never a verdict on speed.
class HangWatchdog {
public:
    explicit HangWatchdog(QString what, std::chrono::seconds timeout = std::chrono::seconds(120));
    ~HangWatchdog();
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

}  // namespace vtltest
