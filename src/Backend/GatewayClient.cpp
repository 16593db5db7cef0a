/*
 * Keeps the gateway session and sends every analysis request. Construction starts reading the
 * saved token from the credential store; until that read ends, login and requests are queued
 * through whenRestored and then run in order. An older token still found in the settings file is
 * moved into the keyring and removed from the settings. login and logout update the token, user
 * name and error, and rewrite the user-name entry in the settings. Every endpoint goes through
 * perform, which adds the bearer token, logs a masked address and turns transport or status
 * failures into GatewayError. The per-endpoint callbacks decode the envelope.
 */
#include "Backend/GatewayClient.h"

#include "Analysis/AnalysisRefresh.h"
#include "Backend/GatewayTransport.h"
#include "Devices/CredentialStore.h"
#include "Devices/KeychainCredentialStore.h"
#include "Log/LogCenter.h"
#include "Log/SettingsGuard.h"
#include "Log/SettingsSave.h"
#include "Log/Redaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>

const QString GatewayClient::kTokenKey = QStringLiteral("gateway.session-token");

namespace {

// Log category used for every message of this client and for the settings guard.
const QString kCategory = QStringLiteral("网关");
const QString kUserKey = QStringLiteral("gateway.username");
const QString kOldTokenKey = QStringLiteral("gateway.jwt");

// Wraps a type's static decode in the std::function form that decodeEnvelope and decodeData take.
template <typename T>
std::function<Decoded<T>(const QJsonObject&, QStringList)> decoderOf()
{
    return [](const QJsonObject& object, QStringList path) { return T::decode(object, std::move(path)); };
}

QJsonArray toArray(const QList<qint64>& ids)
{
    QJsonArray array;
    for (qint64 id : ids)
        array.append(id);
    return array;
}

}  // namespace

// Built on first use with default options and never deleted; its construction already starts the
// keyring read.
GatewayClient& GatewayClient::shared()
{
    static GatewayClient* instance = new GatewayClient(Options{});  // lives as long as the process
    return *instance;
}

// m_base is declared before m_transport, so the transport gets the chosen address. restore is
// called last, once every member it or its callback touches is initialized.
GatewayClient::GatewayClient(Options options, QObject* parent)
    : QObject(parent)
    , m_base(options.baseURL.isEmpty() ? GatewayWire::baseURLFromEnvironment() : options.baseURL)
    , m_tokens(options.tokens ? options.tokens : std::make_shared<KeychainCredentialStore>())
    , m_settingsFile(std::move(options.settingsFile))
    , m_timeScale(options.timeScale)
    , m_transport(new GatewayTransport(m_base, this))
    , m_userWrite(kCategory, QStringLiteral("网关用户名已重新写入设置文件"), [this] { writeUserName(); },
                  options.settingsRetryMs)
    , m_oldTokenRemoval(kCategory, QStringLiteral("旧登录令牌的删除已重新写入设置文件"), [this] { removeOldToken(); },
                        options.settingsRetryMs)
{
    restore();
}

GatewayClient::~GatewayClient() = default;

// Example: a 15000 ms timeout with timeScale 0.5 becomes 7500 ms; fractions are truncated toward
// zero.
std::chrono::milliseconds GatewayClient::scaled(std::chrono::milliseconds timeout) const
{
    return std::chrono::milliseconds(static_cast<qint64>(static_cast<double>(timeout.count()) * m_timeScale));
}

std::unique_ptr<QSettings> GatewayClient::openSettings() const
{
    return SettingsGuard::open(m_settingsFile, kCategory);
}

void GatewayClient::restore()
{
    // The QPointer drops the answer if the client is destroyed before the store replies. A failed
    // read and an empty secret both count as no token.
    m_tokens->read(kTokenKey, [self = QPointer<GatewayClient>(this)](CredentialStore::Outcome outcome,
                                                                      const QString& secret) {
        if (!self)
            return;
        std::optional<QString> token;
        if (outcome == CredentialStore::Outcome::Ok && !secret.isEmpty())
            token = secret;
        self->finishRestore(token);
    });
}

void GatewayClient::finishRestore(std::optional<QString> token)
{
    // The settings may fail to open (null); then the old entry is not looked at and the user name
    // falls back to admin.
    const std::unique_ptr<QSettings> settings = openSettings();
    // A token an older version kept in the settings moves to the keyring.
    if (settings && settings->contains(kOldTokenKey)) {
        m_oldToken = settings->value(kOldTokenKey).toString();
        // The old value is adopted only when the keyring had no token and the entry is not empty;
        // in every other case the entry is just removed. m_oldToken keeps the value read here so a
        // later removal can check that it is still the same.
        if (!token && !m_oldToken.isEmpty()) {
            token = m_oldToken;
            moveOldToken(m_oldToken);
        } else {
            removeOldToken();  // the keyring holds the session already
        }
    }
    if (token) {
        m_token = token;
        m_currentUser = settings ? settings->value(kUserKey, QStringLiteral("admin")).toString() : QStringLiteral("admin");
        LogCenter::shared().info(kCategory, QStringLiteral("已恢复上次的登录令牌"));
    }
    // Restoring is cleared before the signal and before the queued steps run, so a step that calls
    // whenRestored again runs at once. sessionChanged is emitted even without a token, because
    // isRestoring has changed.
    m_restoring = false;
    emit sessionChanged();
    // The queue is taken out first, so the member is empty while the steps run, in the order they
    // were queued.
    const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
    for (const auto& step : waiting)
        step();
}

// The settings entry goes only once the keyring has confirmed the token; without a
// keyring it stays where it was, and the log says so.
void GatewayClient::moveOldToken(const QString& old)
{
    // The outcome of the write decides whether the settings entry may go; the success message is
    // logged only when the removal was saved.
    m_tokens->write(kTokenKey, old, [self = QPointer<GatewayClient>(this)](CredentialStore::Outcome outcome) {
        if (!self)
            return;
        if (outcome != CredentialStore::Outcome::Ok) {
            LogCenter::shared().warn(kCategory, QStringLiteral("钥匙环不可用，旧版本保存的登录令牌仍留在设置文件中"));
            return;
        }
        if (self->removeOldToken())
            LogCenter::shared().info(kCategory, QStringLiteral("旧版本保存在设置文件中的登录令牌已移入钥匙环"));
    });
}

// A removal that failed (a full disk) would leave the token in clear text until the next
// start, so the retry timer tries it again. QSettings keeps a failed save's changes for
// the file's next object, where the entry already reads as gone: a retry does not ask.
bool GatewayClient::removeOldToken()
{
    const std::unique_ptr<QSettings> settings = openSettings();
    if (!settings)
        return false;
    // On a first try, the entry is removed only if it still holds the value read at restore; a
    // value written since is left alone. During a retry the compare is skipped.
    if (!m_oldTokenRemoval.isFailing() && settings->value(kOldTokenKey).toString() != m_oldToken)
        return false;
    settings->remove(kOldTokenKey);
    // The result of record for this save is returned, and moveOldToken uses it to decide on its
    // log message.
    return m_oldTokenRemoval.record(saveSettings(*settings, kCategory));
}

// A write that failed (a full disk) is tried again at the next login or logout and by
// the retry timer, each time with the name of the session then.
void GatewayClient::writeUserName()
{
    const std::unique_ptr<QSettings> settings = openSettings();
    if (!settings)
        return;  // a settings file that could not be set aside: said, and left alone
    // m_savedUser set means write the name; none means remove the entry. record keeps the retry
    // running while saves fail.
    if (m_savedUser)
        settings->setValue(kUserKey, *m_savedUser);
    else
        settings->remove(kUserKey);
    m_userWrite.record(saveSettings(*settings, kCategory));
}

void GatewayClient::whenRestored(std::function<void()> step)
{
    // Steps are queued only during the restore; afterwards they run at once, in the caller's call.
    if (m_restoring)
        m_waiting.append(std::move(step));
    else
        step();
}

void GatewayClient::login(const QString& username, const QString& password, QObject* context,
                          std::function<void()> done)
{
    // The old error is cleared and announced at once, so the view drops it before the request is
    // answered.
    m_authError.reset();
    emit sessionChanged();
    // Waiting for the restore keeps finishRestore from overwriting the token that this login is
    // about to set.
    whenRestored([this, username, password, guard = QPointer<QObject>(context), hasContext = context != nullptr,
                  done = std::move(done)] {
        QNetworkRequest request(GatewayWire::appendPath(m_base, QStringLiteral("api/auth/login")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject body{{QStringLiteral("username"), username}, {QStringLiteral("password"), password}};
        // The transport's context is the client, so the session is updated even if the caller's
        // context is gone; only done depends on that context.
        m_transport->send(
            request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact), scaled(kLoginTimeout), this,
            [this, username, guard, hasContext, done](GatewayTransport::Answer answer) {
                std::optional<QString> failure;
                std::optional<GatewayWire::LoginData> data;
                // Exactly one of failure and data ends up set: transport failure, a status error,
                // a decode error, or missing data or an empty token all give a failure.
                if (answer.failure) {
                    failure = *answer.failure;
                } else if (const std::optional<GatewayError> status = GatewayWire::checkStatus(answer.status, answer.body)) {
                    // A refused login is about the typed password, not an expired session.
                    failure = status->kind == GatewayError::Kind::Unauthorized ? QStringLiteral("用户名或密码错误")
                                                                               : status->description();
                } else {
                    const auto envelope =
                        GatewayWire::decodeEnvelope<GatewayWire::LoginData>(answer.body, decoderOf<GatewayWire::LoginData>());
                    if (!envelope.ok())
                        failure = GatewayWire::decodeReason(envelope.error());
                    else if (!envelope.value().data || envelope.value().data->token.isEmpty())
                        failure = GatewayError::badPayload(QStringLiteral("响应里没有 token")).description();
                    else
                        data = envelope.value().data;
                }
                if (data) {
                    m_token = data->token;
                    // The name the gateway returns wins over the typed one. The keyring write's
                    // outcome is ignored; the name goes to the settings through writeUserName.
                    m_currentUser = data->username.value_or(username);
                    m_tokens->write(kTokenKey, data->token, [](CredentialStore::Outcome) {});
                    m_savedUser = m_currentUser;
                    writeUserName();
                    LogCenter::shared().info(kCategory, QStringLiteral("登录成功：") + *m_currentUser);
                } else {
                    m_token.reset();
                    m_authError = failure;
                    LogCenter::shared().warn(kCategory, QStringLiteral("登录失败：") + *failure);
                }
                emit sessionChanged();
                // done runs when no context was given, or when the given context still exists.
                if (done && (!hasContext || guard))
                    done();
            });
    });
}

void GatewayClient::logout()
{
    // Clears the session locally only, with no call to the gateway; the keyring removal's outcome
    // is ignored and the user-name entry is removed from the settings.
    m_token.reset();
    m_currentUser.reset();
    m_authError.reset();
    m_tokens->remove(kTokenKey, [](CredentialStore::Outcome) {});
    m_savedUser.reset();
    writeUserName();
    LogCenter::shared().info(kCategory, QStringLiteral("已登出"));
    emit sessionChanged();
}

void GatewayClient::endSessionAfter401(const std::optional<QString>& carried)
{
    // An answer to an older token must not end a login made since.
    if (carried != m_token)
        return;
    const bool wasLoggedIn = m_token.has_value();
    m_token.reset();
    // The keyring entry is removed only when a token was actually held.
    if (wasLoggedIn)
        m_tokens->remove(kTokenKey, [](CredentialStore::Outcome) {});
    LogCenter::shared().warn(kCategory, QStringLiteral("令牌已失效，已退回登录态"));
    emit sessionChanged();
}

void GatewayClient::perform(Request request, QObject* context, RawDone done)
{
    // Running after the restore means the request carries a restored token. If the given context
    // is gone by then, nothing is sent and done is never called.
    whenRestored([this, request = std::move(request), guard = QPointer<QObject>(context),
                  hasContext = context != nullptr, done = std::move(done)]() mutable {
        if (hasContext && !guard)
            return;
        QUrl url = GatewayWire::appendPath(m_base, request.path);
        if (!request.query.isEmpty()) {
            QUrlQuery query;
            for (const auto& [key, value] : request.query)
                query.addQueryItem(key, value);
            url.setQuery(query);
        }
        // An address that cannot be built is reported through done as a bad payload, without
        // sending anything.
        if (!url.isValid())
            return done(GatewayError::badPayload(QStringLiteral("请求地址拼不出来（path=") + request.path +
                                                 QStringLiteral("）")));
        QNetworkRequest networkRequest(url);
        // The token is captured when the request is built, so a 401 can later be matched against
        // the token this request actually sent.
        const std::optional<QString> carried = m_token;
        if (carried)
            networkRequest.setRawHeader("Authorization", "Bearer " + carried->toUtf8());
        QByteArray body;
        if (request.body) {
            networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            body = QJsonDocument(*request.body).toJson(QJsonDocument::Compact);
        }
        const QString shown = Redaction::mask(Redaction::maskQueryToken(url.toString(QUrl::FullyEncoded)));
        LogCenter::shared().info(kCategory, QString::fromLatin1(request.verb) + QLatin1Char(' ') + shown);
        // The caller's context, when given, becomes the transport's context for the answer;
        // otherwise the client itself is used.
        m_transport->send(networkRequest, request.verb, body, scaled(request.timeout), hasContext ? guard.data() : this,
                          [self = QPointer<GatewayClient>(this), carried, done = std::move(done)](
                              GatewayTransport::Answer answer) {
                              if (answer.failure)
                                  return done(GatewayError::unreachable(*answer.failure));
                              if (std::optional<GatewayError> error =
                                      GatewayWire::checkStatus(answer.status, answer.body)) {
                                  // If the client is gone, the 401 does not touch the session, but
                                  // done still receives the error.
                                  if (error->kind == GatewayError::Kind::Unauthorized && self)
                                      self->endSessionAfter401(carried);
                                  return done(*error);
                              }
                              done(std::move(answer.body));
                          });
    });
}

// A body that does not decode becomes a bad payload with a description of the failure; an envelope
// without data becomes a bad payload with the caller's missingData text.
template <typename T>
GatewayResult<T> GatewayClient::decodeData(const QByteArray& body,
                                           const std::function<Decoded<T>(const QJsonObject&, QStringList)>& decode,
                                           const QString& missingData)
{
    const auto envelope = GatewayWire::decodeEnvelope<T>(body, decode);
    if (!envelope.ok())
        return GatewayError::badPayload(GatewayWire::describeDecodeFailure(body, envelope.error()));
    if (!envelope.value().data)
        return GatewayError::badPayload(missingData);
    return *envelope.value().data;
}

std::pair<QString, QString> GatewayClient::dayQueryBounds(const QString& date)
{
    // A date that dayBounds cannot read falls back to the bounds of the current UTC day. Both ends
    // are sent as RFC 3339 text.
    const AnalysisRefresh::DayBounds bounds =
        AnalysisRefresh::dayBounds(date).value_or(AnalysisRefresh::dayBounds(QDateTime::currentDateTimeUtc()));
    return {AnalysisRefresh::rfc3339(bounds.start), AnalysisRefresh::rfc3339(bounds.end)};
}

void GatewayClient::fetchReport(const std::optional<QList<qint64>>& cameraIDs, const QString& date, bool refresh,
                                QObject* context, Callback<AIReport> done)
{
    QJsonObject body{{QStringLiteral("date"), date}, {QStringLiteral("refresh"), refresh}};
    // cameraIds is left out when no list is given; an empty list is sent as an empty array.
    if (cameraIDs)
        body.insert(QStringLiteral("cameraIds"), toArray(*cameraIDs));
    perform({"POST", QStringLiteral("api/ai/report"), {}, body, kReportTimeout}, context,
            [done = std::move(done)](GatewayResult<QByteArray> raw) {
                if (!raw.ok())
                    return done(raw.error());
                done(decodeData<AIReport>(raw.value(), decoderOf<AIReport>(), QStringLiteral("简报响应里没有 data")));
            });
}

void GatewayClient::search(const QString& query, QObject* context, Callback<SearchOutcome> done)
{
    perform({"POST", QStringLiteral("api/search"), {}, QJsonObject{{QStringLiteral("query"), query}}, kSearchTimeout},
            context, [done = std::move(done)](GatewayResult<QByteArray> raw) {
                if (!raw.ok())
                    return done(raw.error());
                done(decodeData<SearchOutcome>(raw.value(), decoderOf<SearchOutcome>(),
                                               QStringLiteral("检索响应里没有 data")));
            });
}

void GatewayClient::fetchEvents(const std::optional<QList<qint64>>& cameraIDs, const QString& date, QObject* context,
                                Callback<QList<AIEvent>> done)
{
    const auto [start, end] = dayQueryBounds(date);
    Request request{"GET",
                    QStringLiteral("api/events"),
                    {{QStringLiteral("pageSize"), QStringLiteral("300")},
                     {QStringLiteral("startTime"), start},
                     {QStringLiteral("endTime"), end}},
                    std::nullopt,
                    kEventsTimeout};
    perform(std::move(request), context, [cameraIDs, done = std::move(done)](GatewayResult<QByteArray> raw) {
        if (!raw.ok())
            return done(raw.error());
        const auto envelope = GatewayWire::decodeEnvelope<EventListPage>(raw.value(), decoderOf<EventListPage>());
        if (!envelope.ok())
            return done(GatewayError::badPayload(GatewayWire::describeDecodeFailure(raw.value(), envelope.error())));
        // A missing data object gives an empty list rather than an error.
        QList<AIEvent> events = envelope.value().data ? envelope.value().data->items : QList<AIEvent>{};
        // The camera filter runs on the client, after the single page has arrived; an empty list
        // filters nothing.
        if (cameraIDs && !cameraIDs->isEmpty()) {
            const QSet<qint64> wanted(cameraIDs->begin(), cameraIDs->end());
            events = AnalysisRefresh::filter(events, wanted);
        }
        done(std::move(events));
    });
}

void GatewayClient::probeNewestEventID(const QString& date, QObject* context, Callback<std::optional<qint64>> done)
{
    const auto [start, end] = dayQueryBounds(date);
    // A one-item page over the same day bounds; its first item is taken as the newest.
    Request request{"GET",
                    QStringLiteral("api/events"),
                    {{QStringLiteral("pageSize"), QStringLiteral("1")},
                     {QStringLiteral("startTime"), start},
                     {QStringLiteral("endTime"), end}},
                    std::nullopt,
                    kProbeTimeout};
    perform(std::move(request), context, [done = std::move(done)](GatewayResult<QByteArray> raw) {
        if (!raw.ok())
            return done(raw.error());
        const auto envelope = GatewayWire::decodeEnvelope<EventListPage>(raw.value(), decoderOf<EventListPage>());
        if (!envelope.ok())
            return done(GatewayError::badPayload(GatewayWire::describeDecodeFailure(raw.value(), envelope.error())));
        const std::optional<EventListPage>& page = envelope.value().data;
        // A missing page or an empty one gives none, not an error.
        if (!page || page->items.isEmpty())
            return done(std::optional<qint64>{});
        done(std::optional<qint64>(page->items.first().id));
    });
}

void GatewayClient::fetchCameras(QObject* context, Callback<CameraList> done)
{
    perform({"GET", QStringLiteral("api/cameras"), {}, std::nullopt, kCamerasTimeout}, context,
            [done = std::move(done)](GatewayResult<QByteArray> raw) {
                if (!raw.ok())
                    return done(raw.error());
                const auto envelope = GatewayWire::decodeListEnvelope<GatewayWire::GatewayCamera>(
                    raw.value(), decoderOf<GatewayWire::GatewayCamera>());
                if (!envelope.ok())
                    return done(
                        GatewayError::badPayload(GatewayWire::describeDecodeFailure(raw.value(), envelope.error())));
                // The whole list envelope is passed on, not only its data.
                done(envelope.value());
            });
}

std::optional<QUrl> GatewayClient::frameURL(const QString& snapshotPath) const
{
    // m_token may be none; the resulting address is built by GatewayWire::frameURL.
    return GatewayWire::frameURL(m_base, snapshotPath, m_token);
}
