#pragma once

#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace backendtest {

// The gateway fake (tests/fixtures/gateway_fake.py) on loopback, scripted through its
// config file and read back through its request log.
class GatewayFake {
public:
    // port 0: any free port; another one brings a gateway up where a client already points.
    explicit GatewayFake(quint16 port = 0)
    {
        setRoutes(QJsonObject{});
        m_ok = m_process.start(QStringLiteral("/usr/bin/python3"),
                               {vtltest::fixturePath(QStringLiteral("gateway_fake.py")), QStringLiteral("--config"),
                                configPath(), QStringLiteral("--log"), logPath(), QStringLiteral("--port"),
                                QString::number(port)});
    }

    bool ok() const { return m_ok; }
    QString output() const { return m_process.output(); }
    // Blocks the calling thread, running no events, until done(output()) holds.
    bool awaitOutput(const std::function<bool(const QString&)>& done, std::chrono::milliseconds timeout)
    {
        return m_process.awaitOutput(done, timeout);
    }
    quint16 port() const { return m_process.readyInfo().toUShort(); }
    QUrl base(const QString& path = {}) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }

    // routes: {"<METHOD> <path>": [rule, ...]} as the fixture reads them. Brings a fake
    // that went down back up.
    void setRoutes(const QJsonObject& routes) { writeConfig(QJsonObject{{QStringLiteral("routes"), routes}}); }
    // From now on every connection is closed unanswered, as by a gateway that has gone
    // away; the port stays held, so the same address comes back with setRoutes.
    void goDown() { writeConfig(QJsonObject{{QStringLiteral("down"), true}}); }
    // One rule for one route.
    void answer(const QString& route, const QJsonObject& rule) { setRoutes({{route, QJsonArray{rule}}}); }

    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> out;
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                out << QJsonDocument::fromJson(line).object();
        }
        return out;
    }
    void clearRequests() { QFile::remove(logPath()); }
    // How many requests asked for exactly `path`, or for any path beginning with it.
    int requestsFor(const QString& path, bool prefix = false) const
    {
        int count = 0;
        for (const QJsonObject& request : requests()) {
            const QString asked = request.value(QStringLiteral("path")).toString();
            count += prefix ? asked.startsWith(path) : asked == path;
        }
        return count;
    }

    static QJsonObject envelope(const QJsonValue& data, int code = 0)
    {
        QJsonObject body{{QStringLiteral("code"), code}, {QStringLiteral("message"), QStringLiteral("ok")}};
        if (!data.isUndefined())
            body.insert(QStringLiteral("data"), data);
        return body;
    }
    static QJsonObject ok(const QJsonValue& data) { return {{QStringLiteral("json"), envelope(data)}}; }

private:
    void writeConfig(const QJsonObject& config)
    {
        QFile file(configPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(config).toJson());
    }
    QString configPath() const { return m_dir.filePath(QStringLiteral("gateway.json")); }
    QString logPath() const { return m_dir.filePath(QStringLiteral("requests.log")); }

    QTemporaryDir m_dir;
    vtltest::FixtureProcess m_process;
    bool m_ok = false;
};

}  // namespace backendtest
