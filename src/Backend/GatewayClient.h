#pragma once

#include "Analysis/AnalysisRecords.h"
#include "Backend/GatewayError.h"
#include "Backend/GatewayWire.h"
#include "Log/WriteRetry.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CredentialStore;
class GatewayTransport;

// The client of the local gateway: login session with its token in the keyring, and the
// analysis endpoints (report, search, events, newest-event probe, cameras, snapshot
// addresses). GUI thread only; answers arrive there. Callbacks are dropped when their
// context object is gone.
class GatewayClient : public QObject {
    Q_OBJECT

public:
    template <typename T>
    using Callback = std::function<void(GatewayResult<T>)>;
    using CameraList = GatewayWire::Envelope<QList<GatewayWire::GatewayCamera>>;

    struct Options {
        QUrl baseURL;                             // empty = VTL_GATEWAY_BASE or the default
        std::shared_ptr<CredentialStore> tokens;  // null = the desktop keyring
        QString settingsFile;                     // empty = the application's settings
        double timeScale = 1.0;                   // scales every request's time-out (tests)
        int settingsRetryMs = WriteRetry::kDefaultIntervalMs;  // a failed settings write is tried again
    };

    static constexpr auto kLoginTimeout = std::chrono::seconds(15);
    static constexpr auto kReportTimeout = std::chrono::seconds(90);
    static constexpr auto kSearchTimeout = std::chrono::seconds(30);
    static constexpr auto kEventsTimeout = std::chrono::seconds(20);
    static constexpr auto kProbeTimeout = std::chrono::seconds(10);
    static constexpr auto kCamerasTimeout = std::chrono::seconds(20);
    static const QString kTokenKey;  // the keyring entry of the session token

    static GatewayClient& shared();

    explicit GatewayClient(Options options, QObject* parent = nullptr);
    ~GatewayClient() override;

    bool isLoggedIn() const { return m_token.has_value(); }
    // True until the kept token has been read from the keyring; requests wait meanwhile.
    bool isRestoring() const { return m_restoring; }
    std::optional<QString> currentUser() const { return m_currentUser; }
    std::optional<QString> authError() const { return m_authError; }
    QUrl baseURL() const { return m_base; }

    void login(const QString& username, const QString& password, QObject* context = nullptr,
               std::function<void()> done = {});
    void logout();

    void fetchReport(const std::optional<QList<qint64>>& cameraIDs, const QString& date, bool refresh,
                     QObject* context, Callback<AIReport> done);
    void search(const QString& query, QObject* context, Callback<SearchOutcome> done);
    // At most one page of 300; only the given cameras when the list is given and not empty.
    void fetchEvents(const std::optional<QList<qint64>>& cameraIDs, const QString& date, QObject* context,
                     Callback<QList<AIEvent>> done);
    // The id of the day's newest event over all cameras, none for an empty day.
    void probeNewestEventID(const QString& date, QObject* context, Callback<std::optional<qint64>> done);
    // GET "api/cameras".
    void fetchCameras(QObject* context, Callback<CameraList> done);
    // The snapshot address with the session token for the gateway's own origin.
    std::optional<QUrl> frameURL(const QString& snapshotPath) const;

signals:
    void sessionChanged();  // isLoggedIn, currentUser, authError or isRestoring changed

private:
    struct Request {
        QByteArray verb;
        QString path;
        QList<std::pair<QString, QString>> query;
        std::optional<QJsonObject> body;
        std::chrono::milliseconds timeout;
    };
    using RawDone = std::function<void(GatewayResult<QByteArray>)>;

    void restore();
    void moveOldToken(const QString& old);
    bool removeOldToken();
    void finishRestore(std::optional<QString> token);
    void whenRestored(std::function<void()> step);
    // Builds, logs and sends a request with the bearer token; checks the status and ends
    // the session on a 401 answer to the token the request carried.
    void perform(Request request, QObject* context, RawDone done);
    void endSessionAfter401(const std::optional<QString>& carried);
    std::chrono::milliseconds scaled(std::chrono::milliseconds timeout) const;
    std::unique_ptr<QSettings> openSettings() const;
    void writeUserName();
    static std::pair<QString, QString> dayQueryBounds(const QString& date);

    template <typename T>
    static GatewayResult<T> decodeData(const QByteArray& body,
                                       const std::function<Decoded<T>(const QJsonObject&, QStringList)>& decode,
                                       const QString& missingData);

    QUrl m_base;
    std::shared_ptr<CredentialStore> m_tokens;
    QString m_settingsFile;
    double m_timeScale;
    GatewayTransport* m_transport;
    std::optional<QString> m_token;
    std::optional<QString> m_currentUser;
    std::optional<QString> m_authError;
    std::optional<QString> m_savedUser;  // what the settings should hold; none = no entry
    WriteRetry m_userWrite;
    QString m_oldToken;  // the older version's entry to remove from the settings
    WriteRetry m_oldTokenRemoval;
    bool m_restoring = true;
    QList<std::function<void()>> m_waiting;
};
