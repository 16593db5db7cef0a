/*
 * Helpers shared by the tests. They keep the Qt event loop turning while waiting on a condition, a
 * thread pool or queued calls, and they read and write small files and JSON lines. They also count
 * HTTP receivers and their answers, reserve a port that refuses connections, and start fixture
 * programs in their own process group, reading their output until a READY line. Waiting helpers
 * return false on timeout instead of failing the test; file helpers record a non-fatal failure
 * when writing fails.
 */
#include "support/TestSupport.h"

#include "Core/AppPaths.h"
#include "Log/HttpExchange.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <arpa/inet.h>
#include <algorithm>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vtltest {

TempDataDir::TempDataDir()
{
    AppPaths::setDataDirForTesting(m_dir.path());
}

TempDataDir::~TempDataDir()
{
    AppPaths::setDataDirForTesting({});
}

// Each turn processes events for up to 10 ms, then sleeps 1 ms. Once the time is up, the predicate
// is asked one last time, so a condition met in the final turn still counts.
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() >= timeout.count())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Keeps events flowing for the whole duration, whatever happens meanwhile.
void spinFor(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

bool runQueuedCalls()
{
    QObject behindThem;
    bool ran = false;
    // Posted after the calls already queued to this thread, it runs only once they have. Returns
    // false if it has not run within waitUntil's default timeout.
    QMetaObject::invokeMethod(&behindThem, [&ran] { ran = true; }, Qt::QueuedConnection);
    return waitUntil([&ran] { return ran; });
}

bool waitForPool(QThreadPool& pool, std::chrono::milliseconds timeout)
{
    // A zero wait only looks: the event loop turns between the looks.
    return waitUntil([&pool] { return pool.waitForDone(0); }, timeout);
}

int httpExchangesUnderWay(const QObject& context)
{
    // Only direct children are counted, so receivers parented elsewhere are not counted.
    return int(context.findChildren<QObject*>(QLatin1String(Http::kReceiverName), Qt::FindDirectChildrenOnly).size());
}

HttpAnswersTaken::HttpAnswersTaken()
{
    QCoreApplication::instance()->installEventFilter(this);
}

HttpAnswersTaken::~HttpAnswersTaken()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

// An answer counts only once a parentless receiver has had a queued call and then its deferred
// deletion. remove() succeeds once per receiver, so a receiver is never counted twice and one
// deleted without a call is never counted. The filter never swallows an event.
bool HttpAnswersTaken::eventFilter(QObject* watched, QEvent* event)
{
    // The answer's call comes first; the deletion it asked for is handled after the call
    // has returned.
    if (event->type() == QEvent::MetaCall && !watched->parent() &&
        watched->objectName() == QLatin1String(Http::kReceiverName))
        m_answered.insert(watched);
    else if (event->type() == QEvent::DeferredDelete && m_answered.remove(watched))
        ++m_count;
    return false;
}

RefusingTcpPort::RefusingTcpPort()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the kernel pick a free loopback port, and getsockname reads it back. The socket
    // is never put in listening mode, so connections to the port are refused while it holds the
    // port.
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "cannot bind a refusing port";
        return;
    }
    m_port = ntohs(address.sin_port);
}

RefusingTcpPort::~RefusingTcpPort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file yields the same empty result as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

QList<QJsonObject> readJsonLines(const QString& path)
{
    QFile file(path);
    QList<QJsonObject> found;
    if (file.open(QIODevice::ReadOnly)) {
        // Blank lines are skipped. A line that is not a JSON object yields an empty object, so
        // positions still match the lines.
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                found << QJsonDocument::fromJson(line).object();
        }
    }
    return found;
}

QByteArray ffmpegPicture(const QString& source, const QString& fileName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    QProcess ffmpeg;
    // The output file's extension selects the picture format. If ffmpeg is missing or fails,
    // readFile returns empty. The folder is removed only after the bytes are read.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", "1", path});
    ffmpeg.waitForFinished(120000);
    return readFile(path);
}

QList<qint64> endlessBytesSent(const QString& fixtureOutput)
{
    QList<qint64> sent;
    for (const QString& line : fixtureOutput.split(u'\n')) {
        // For example, "SENT 4096" gives 4096, and text that is not a number gives 0.
        if (line.startsWith(QLatin1String("SENT ")))
            sent << line.mid(5).trimmed().toLongLong();
    }
    return sent;
}

qint64 inFlightBytesBound()
{
    const auto largest = [](const char* sysctl) {
        const qint64 bytes =
            QString::fromLatin1(readFile(QLatin1String(sysctl))).simplified().section(u' ', 2, 2).toLongLong();
        if (bytes <= 0)
            ADD_FAILURE() << "cannot read " << sysctl;
        return bytes;
    };
    constexpr qint64 kWritesAndReadBuffers = 4 << 20;
    // The bound is the largest receive buffer plus the largest send buffer plus 4 MiB (4194304
    // bytes).
    return largest("/proc/sys/net/ipv4/tcp_rmem") + largest("/proc/sys/net/ipv4/tcp_wmem") + kWritesAndReadBuffers;
}

QString fixturePath(const QString& name)
{
    return QStringLiteral(VTL_FIXTURES_DIR "/") + name;
}

FixtureProcess::~FixtureProcess()
{
    stop();
}

bool FixtureProcess::start(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // The child leads a process group of its own, so stop() can signal it together with anything
    // it starts.
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    m_process.start(program, arguments);
    // The same bound as for the READY line: a loaded machine may be slow to start it.
    if (!m_process.waitForStarted(static_cast<int>(timeout.count())))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeout.count()) {
        if (m_process.canReadLine() || m_process.waitForReadyRead(100)) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine();
                m_output += line;
                // For "READY 8080\n" the info is "8080". Earlier lines stay in the output, and
                // lines after READY are left for output() to read.
                if (line.startsWith("READY")) {
                    m_readyInfo = QString::fromUtf8(line.mid(5)).trimmed();
                    return true;
                }
            }
        }
        if (m_process.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

void FixtureProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    const qint64 pid = m_process.processId();
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGTERM);
    if (!m_process.waitForFinished(3000)) {
        if (pid > 0)
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        m_process.waitForFinished(3000);
    }
}

bool FixtureProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

bool FixtureProcess::awaitOutput(const std::function<bool(const QString&)>& done, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    // done sees all output so far each turn. Each wait is capped at 1 s so the deadline is
    // rechecked, and after exit or deadline done gets one last look.
    while (!done(output())) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return done(output());
        m_process.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
    }
    return true;
}

QString FixtureProcess::output() const
{
    // readAll is non-const, hence the cast.
    m_output += const_cast<QProcess&>(m_process).readAll();  // kept: a second call sees it too
    return QString::fromUtf8(m_output);
}

}  // namespace vtltest
