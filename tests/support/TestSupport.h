#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

class QObject;
class QThreadPool;

namespace vtltest {

// Points AppPaths at a fresh temporary folder for its lifetime.
class TempDataDir {
public:
    TempDataDir();
    ~TempDataDir();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Runs the event loop until pred() holds or the timeout passes; returns pred(). The
// default only bounds how long a failing test takes: generous, for loaded machines.
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Runs the event loop for the given time.
void spinFor(std::chrono::milliseconds duration);

// Runs the event loop until every call already queued to this thread has run (they run
// in the order they were queued).
bool runQueuedCalls();

// Runs the event loop until the pool has run everything handed to it; false when the
// time-out passes first, so that a stuck task fails the test instead of hanging it.
bool waitForPool(QThreadPool& pool, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The HTTP exchanges still under way that answer to context (the context given to
// Http::send): each hangs a named child on its context until its answer has been handed
// over, used or dropped. Waiting until there are none lets a test look after a late
// answer has come, instead of after a fixed time.
int httpExchangesUnderWay(const QObject& context);

// Counts, from its making on, the answers this thread has taken to HTTP exchanges sent
// without a context (Http::send with none, as the SOAP client sends). Each such exchange
// answers through a named object of its own that gets the answer as a queued call and is
// deleted later, once the answer has been handed over: counting those deletions lets a test
// look after a late answer has been taken, instead of after a fixed time.
class HttpAnswersTaken : public QObject {
public:
    HttpAnswersTaken();
    ~HttpAnswersTaken() override;
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSet<const QObject*> m_answered;
    int m_count = 0;
};

// A TCP port on 127.0.0.1 that refuses every connection while this object lives: bound,
// never listening, so no parallel test can take it (a port that was merely free may be
// listening by the time it is tried, and then never answers).
class RefusingTcpPort {
public:
    RefusingTcpPort();
    ~RefusingTcpPort();
    RefusingTcpPort(const RefusingTcpPort&) = delete;
    RefusingTcpPort& operator=(const RefusingTcpPort&) = delete;
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// The whole file, or nothing when it cannot be read.
QByteArray readFile(const QString& path);
// Writes the file whole; a failure fails the running test.
void writeFile(const QString& path, const QByteArray& bytes);

// One picture made by the ffmpeg tool from a lavfi source ("color=c=red:s=320x180"), in
// the format its file name's ending names; empty when ffmpeg fails.
QByteArray ffmpegPicture(const QString& source, const QString& fileName = QStringLiteral("picture.jpg"));

// Path of a file under tests/fixtures.
QString fixturePath(const QString& name);

// The JSON objects of a JSON-lines file (a fixture's request log); empty when unreadable.
QList<QJsonObject> readJsonLines(const QString& path);

// The body bytes each endless answer of a fixture sent before its client went, in order:
// the "SENT <bytes>" lines of tests/fixtures/endless_chunked.py in the fixture's output.
QList<qint64> endlessBytesSent(const QString& fixtureOutput);
// The most a sender can have in flight to a reader that stopped taking bytes: what the
// kernel may hold in both ends' TCP buffers (the sysctl maxima), the fixture's write in
// progress and the reader's own read buffers.
qint64 inFlightBytesBound();

// A helper process (a fixture server) that prints "READY <info>" on its first line
// of output once it serves. Killed with its process group when destroyed.
class FixtureProcess {
public:
    FixtureProcess() = default;
    ~FixtureProcess();
    FixtureProcess(const FixtureProcess&) = delete;
    FixtureProcess& operator=(const FixtureProcess&) = delete;

    // Starts program with arguments and waits for the READY line. Returns false (and
    // keeps the output for diagnostics) when it exits or times out first.
    bool start(const QString& program, const QStringList& arguments,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void stop();
    bool isRunning() const;
    QString readyInfo() const { return m_readyInfo; }
    QString output() const;
    // Blocks the calling thread, running no events, until done(output()) holds; false when
    // the time-out passes or the process exits first.
    bool awaitOutput(const std::function<bool(const QString&)>& done, std::chrono::milliseconds timeout);
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QString m_readyInfo;
    mutable QByteArray m_output;
};

}  // namespace vtltest
