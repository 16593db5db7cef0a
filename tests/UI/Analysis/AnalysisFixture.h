/*
 * Builds the shared world for analysis-model tests. AnalysisWorld owns the gateway fake, a
 * temporary directory for the settings file, a keychain entry under a fresh random name, the
 * injected clock and the gateway client. It hands AnalysisModel Dependencies that point at all of
 * them. startGateway has to run before deps(), because deps() copies the client pointer as it is
 * at that moment. The free functions build JSON answers for the fake's routes: events, a brief
 * report, a page of events and a camera list, each wrapped by GatewayFake::ok where it is a whole
 * reply.
 */
#pragma once

#include "../../Backend/GatewayFake.h"
#include "Backend/GatewayClient.h"
#include "Devices/KeychainCredentialStore.h"
#include "UI/Analysis/AnalysisModel.h"
#include "support/LogProbe.h"
#include "support/UiFixtures.h"

#include <QJsonArray>
#include <QUuid>

#include <memory>

namespace analysistest {

using backendtest::GatewayFake;
using MemoryTokens = uitest::MemoryCredentialStore;

// The analysis screen's world: the gateway fake, a private keyring entry and settings
// file, a gateway client and an injected clock (2026-10-12 15:00 in Beijing).
struct AnalysisWorld {
    GatewayFake fake;
    QTemporaryDir dir;
    // The random UUID keeps each run's token apart from the others. A test may replace this with
    // in-memory storage before calling startGateway.
    std::shared_ptr<CredentialStore> tokens = std::make_shared<KeychainCredentialStore>(
        QStringLiteral("VistrelTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    // deps() reads this through a lambda capturing this, so a test that moves clock forward
    // changes the model's idea of now.
    QDateTime clock = QDateTime(QDate(2026, 10, 12), QTime(7, 0), Qt::UTC);
    std::unique_ptr<GatewayClient> gateway;
    std::unique_ptr<BackendHealthMonitor> health;  // none: the process's monitor, never started in tests

    QString settingsFile() const { return dir.filePath(QStringLiteral("settings.ini")); }
    // Each call opens a new QSettings on the same file the model was given.
    std::unique_ptr<QSettings> settings() const
    {
        return std::make_unique<QSettings>(settingsFile(), QSettings::IniFormat);
    }

    void keepToken(const QString& token)
    {
        bool done = false;
        // write reports through a callback. Waiting for it ensures the token is stored before the
        // client that restores it is built.
        tokens->write(GatewayClient::kTokenKey, token, [&](CredentialStore::Outcome) { done = true; });
        vtltest::waitUntil([&] { return done; });
    }

    // A client that is logged in already (a token kept by an earlier run) or not.
    GatewayClient& startGateway(bool loggedIn)
    {
        if (loggedIn)
            keepToken(QStringLiteral("kept-token"));
        gateway = std::make_unique<GatewayClient>(GatewayClient::Options{fake.base(), tokens, settingsFile(), 1.0});
        // The client first restores any kept token. Waiting for that to end gives each test a
        // settled logged-in or logged-out start.
        vtltest::waitUntil([&] { return !gateway->isRestoring(); });
        return *gateway;
    }

    // timeScale scales the model's timed loop. At 0.01, 30 s of the loop take 0.3 s.
    AnalysisModel::Dependencies deps(double scale = 0.01)
    {
        AnalysisModel::Dependencies d;
        d.gateway = gateway.get();
        d.health = health.get();
        d.settingsFile = settingsFile();
        d.now = [this] { return clock; };
        d.timeScale = scale;
        return d;
    }

    QList<QJsonObject> requests(const QString& path) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& r : fake.requests()) {
            // The path is matched exactly. The query string is kept in its own field, so probes
            // and list fetches share one path.
            if (r["path"].toString() == path)
                found << r;
        }
        return found;
    }
    static QJsonObject body(const QJsonObject& request)
    {
        // The fake keeps bodies as text. A body that isn't a JSON object yields an empty object.
        return QJsonDocument::fromJson(request["body"].toString().toUtf8()).object();
    }
};

inline QJsonObject event(qint64 id, qint64 camera = 1, const QString& time = QStringLiteral("2026-10-12T06:00:00Z"))
{
    // cameraName stays the same whatever camera id is passed.
    return {{"id", id}, {"cameraId", camera}, {"cameraName", "客厅"}, {"timestamp", time}, {"label", "person"}};
}

inline QJsonArray events(std::initializer_list<qint64> ids)
{
    QJsonArray list;
    for (qint64 id : ids)
        list.append(event(id));
    return list;
}

inline QJsonObject report(const QJsonArray& evs, const QString& headline = QStringLiteral("今天家里很安静"))
{
    // eventCount follows the array passed in, so scope and events always agree.
    return GatewayFake::ok(QJsonObject{{"headline", headline},
                                       {"brief", QJsonObject{{"people", QJsonArray{"一名访客"}}}},
                                       {"scope", QJsonObject{{"date", "2026-10-12"}, {"eventCount", evs.size()}}},
                                       {"events", evs}});
}

inline QJsonObject page(const QJsonArray& evs)
{
    return GatewayFake::ok(QJsonObject{{"items", evs}, {"total", evs.size()}});
}

inline QJsonObject cameraList()
{
    // Camera 3 has no status field, so the list holds one online, one offline and one camera
    // without a status.
    return GatewayFake::ok(QJsonArray{QJsonObject{{"id", 1}, {"name", "客厅"}, {"status", "online"}},
                                      QJsonObject{{"id", 2}, {"name", "门口"}, {"status", "offline"}},
                                      QJsonObject{{"id", 3}, {"name", "书房"}}});
}

}  // namespace analysistest
