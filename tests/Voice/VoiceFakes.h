#pragma once

// Stand-ins for what the voice session talks to: a hand-driven clock, a microphone fed
// by the test, and the python fakes of the voice backend and a recognizer command.
#include "Voice/AudioCapture.h"
#include "Voice/SessionClock.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <map>
#include <optional>
#include <vector>

namespace voicetest {

// Time moves only when the test advances it; due work runs in time order.
class ManualClock : public SessionClock {
public:
    double now() const override { return m_now; }
    std::unique_ptr<ScheduledWork> after(double seconds, std::function<void()> work) override
    {
        auto alive = std::make_shared<bool>(true);
        m_pending.push_back({m_now + seconds, m_sequence++, alive, std::move(work)});
        return std::make_unique<ScheduledWork>(alive);
    }
    void advance(double seconds)
    {
        const double end = m_now + seconds;
        for (;;) {
            auto next = m_pending.end();
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
                if (*it->alive && it->due <= end + 1e-9
                    && (next == m_pending.end() || it->due < next->due || (it->due == next->due && it->sequence < next->sequence)))
                    next = it;
            }
            if (next == m_pending.end())
                break;
            Pending item = std::move(*next);
            m_pending.erase(next);
            m_now = std::max(m_now, item.due);
            item.work();
        }
        m_now = end;
        std::erase_if(m_pending, [](const Pending& p) { return !*p.alive; });
    }

private:
    struct Pending {
        double due;
        quint64 sequence;
        std::shared_ptr<bool> alive;
        std::function<void()> work;
    };
    double m_now = 1000.0;
    quint64 m_sequence = 0;
    std::vector<Pending> m_pending;
};

// A microphone whose blocks come from the test (on the test's thread).
class ScriptedAudioCapture : public AudioCapture {
public:
    int channels = 1;
    QString startError;  // non-empty: start() fails with it
    int starts = 0;

    int inputChannelCount() const override { return channels; }
    bool isRunning() const override { return m_running; }
    bool start(QString* error) override
    {
        if (!startError.isEmpty()) {
            *error = startError;
            return false;
        }
        ++starts;
        m_running = true;
        return true;
    }
    void stop() override { m_running = false; }

    void feed(const std::vector<qint16>& block)
    {
        if (m_running)
            deliver(block.data(), qsizetype(block.size()));
    }

private:
    bool m_running = false;
};

// One 1024-frame block of a sine tone at the given amplitude (0 is silence).
inline std::vector<qint16> toneBlock(double amplitude, double hz = 440.0)
{
    std::vector<qint16> block(AudioCapture::kBlockFrames);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = qint16(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * hz * double(i) / AudioCapture::kSampleRate)));
    return block;
}

// The voice backend fake answering "/intent" from a list of scripted answers.
struct IntentBackend {
    QTemporaryDir dir;
    vtltest::FixtureProcess process;
    QString requestLog = dir.filePath(QStringLiteral("requests.jsonl"));

    bool start(const QJsonArray& answers, std::optional<int> port = std::nullopt)
    {
        const QString script = dir.filePath(QStringLiteral("intent.json"));
        vtltest::writeFile(script, QJsonDocument(answers).toJson());
        QStringList arguments{vtltest::fixturePath(QStringLiteral("voice_backend_fake.py")), QStringLiteral("--intent-script"),
                              script, QStringLiteral("--log"), requestLog};
        if (port)
            arguments << QStringLiteral("--port") << QString::number(*port);
        return process.start(QStringLiteral("/usr/bin/python3"), arguments);
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:") + process.readyInfo() + QStringLiteral("/intent"); }
    QList<QJsonObject> requests() const { return vtltest::readJsonLines(requestLog); }
};

inline QJsonObject answer(int status, const QByteArray& body)
{
    return QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("body"), QString::fromUtf8(body)}};
}

// The same answer, held back by the backend until a file at `release` exists.
inline QJsonObject answerOnceReleased(int status, const QByteArray& body, const QString& release)
{
    QJsonObject held = answer(status, body);
    held[QStringLiteral("wait_for")] = release;
    return held;
}

// The scripted recognizer command: prints `texts[i]` once (i + 1) blocks were read.
struct RecognizerScript {
    QTemporaryDir dir;
    QString script = dir.filePath(QStringLiteral("script.json"));
    QString log = dir.filePath(QStringLiteral("audio.jsonl"));
    QString pidFile = dir.filePath(QStringLiteral("pid"));

    // `options`: more of the fixture's switches (--ignore-eof, --ignore-term).
    QStringList command(const QJsonArray& steps, const QStringList& options = {})
    {
        vtltest::writeFile(script, QJsonDocument(steps).toJson());
        return QStringList{QStringLiteral("/usr/bin/python3"), vtltest::fixturePath(QStringLiteral("recognizer_fake.py")),
                           QStringLiteral("--script"), script, QStringLiteral("--log"), log,
                           QStringLiteral("--pid-file"), pidFile}
            + options;
    }
    QList<QJsonObject> audioLog() const { return vtltest::readJsonLines(log); }
    // Once the process runs (with its signal handling in place).
    std::optional<pid_t> pid() const
    {
        bool ok = false;
        const int value = QString::fromLatin1(vtltest::readFile(pidFile)).toInt(&ok);
        return ok && value > 0 ? std::optional<pid_t>(value) : std::nullopt;
    }
};

// Whether the process is gone: reaped, not merely a zombie.
inline bool processGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Kills the process at the end of the scope if it is still there, so a failed test never
// leaves it running.
struct KillAtExit {
    std::optional<pid_t> pid;
    ~KillAtExit()
    {
        if (pid && !processGone(*pid))
            ::kill(*pid, SIGKILL);
    }
};

constexpr int kBlockBytes = AudioCapture::kBlockFrames * 2;

inline QJsonObject lineAfterBlocks(int blocks, const QString& text, bool isFinal = false)
{
    return QJsonObject{{QStringLiteral("after_bytes"), blocks * kBlockBytes},
                       {QStringLiteral("line"), QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("final"), isFinal}}}};
}

}  // namespace voicetest
