/*
 * A test-side handle on a fake ONVIF camera process and its request log, plus a helper that waits
 * for one asynchronous result. start launches the fixture under python3 with a log path in a
 * private temporary directory, and reads the port the fixture reports. requests() re-reads that
 * JSON-lines log on every call, so callers see whatever the fake has written so far. The command
 * methods feed lines to the fake's standard input.
 */
#pragma once

#include "Onvif/SOAPClient.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

// The fake ONVIF camera of tests/fixtures/onvif_fake.py, with its request log.
class OnvifFakeCamera {
public:
    // One logged request, read from the fixture's log record keys "t", "op", "path", "action",
    // "auth" and "body".
    struct Request {
        double time = 0;
        QString op;
        QString path;
        QString action;
        QString auth;  // "ok", "bad" or "none"
        QString body;
    };

    // Returns false if the process fails to start, or if its ready text does not parse as a
    // non-zero port. Call this before deviceURL(), which otherwise uses port 0.
    bool start(const QStringList& extraArguments = {})
    {
        m_logPath = m_dir.filePath("requests.jsonl");
        const QStringList arguments = QStringList{vtltest::fixturePath("onvif_fake.py"), "--log", m_logPath}
            + extraArguments;
        if (!m_process.start("/usr/bin/python3", arguments))
            return false;
        // toUShort yields 0 for non-numeric or out-of-range text, so such output counts as a
        // failed start.
        m_port = m_process.readyInfo().toUShort();
        return m_port != 0;
    }

    // A line for the fake's standard input ("queue motion true", "release", …).
    void command(const QString& line) { m_process.process().write((line + QLatin1Char('\n')).toUtf8()); }
    // The same, returning once the fake has it in force.
    bool commandInForce(const QString& line)
    {
        const QString took = QStringLiteral("TOOK ") + line + QLatin1Char('\n');
        // Counts earlier acknowledgements first, so repeating the same command waits for a new
        // acknowledgement instead of matching an old one.
        const qsizetype before = m_process.output().count(took);
        command(line);
        return vtltest::waitUntil([&] { return m_process.output().count(took) > before; });
    }

    QUrl deviceURL() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/onvif/device_service").arg(m_port)); }
    QString output() const { return m_process.output(); }

    // Returns an empty list if the log does not exist yet.
    QList<Request> requests() const
    {
        QList<Request> out;
        QFile file(m_logPath);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            // Blank or unparsable lines give an empty object and are skipped, which also drops a
            // half-written last line.
            if (o.isEmpty())
                continue;
            out.append(Request{o["t"].toDouble(), o["op"].toString(), o["path"].toString(), o["action"].toString(),
                               o["auth"].toString(), o["body"].toString()});
        }
        return out;
    }

    QStringList operations() const
    {
        QStringList ops;
        for (const Request& r : requests())
            ops << r.op;
        return ops;
    }

private:
    QTemporaryDir m_dir;
    QString m_logPath;
    vtltest::FixtureProcess m_process;
    quint16 m_port = 0;
};

// Runs the event loop until an asynchronous operation calls back.
template <typename T, typename Start>
std::optional<SOAPClient::Result<T>> awaitResult(Start start,
                                                 std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    // Shared so a callback arriving after the timeout still writes into live storage. The return
    // is nullopt if no callback fired in time.
    auto result = std::make_shared<std::optional<SOAPClient::Result<T>>>();
    start([result](SOAPClient::Result<T> r) { result->emplace(std::move(r)); });
    vtltest::waitUntil([&] { return result->has_value(); }, timeout);
    return *result;
}
