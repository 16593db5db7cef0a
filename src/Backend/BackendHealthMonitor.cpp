/*
 * Polls the gateway's health endpoint and keeps the last judged status, signalling only when it
 * changes. start arms a repeating timer and checks at once. Each refresh numbers its request, so a
 * late answer to an older check cannot overwrite a newer result. An answer goes through judge,
 * which maps the HTTP status and the decoded body to healthy, degraded or unreachable.
 */
#include "Backend/BackendHealthMonitor.h"

#include "Analysis/JsonFields.h"
#include "Backend/GatewayTransport.h"
#include "Backend/GatewayWire.h"

#include <QTimer>

namespace {

// The parts of the health body that decide the status; hasDatabase is set only when a database
// object was present.
struct HealthData {
    bool degraded = false;
    std::optional<QString> lastError;  // data.database.lastError
    bool hasDatabase = false;
};

Decoded<HealthData> decodeHealth(const QByteArray& body)
{
    Decoded<QJsonObject> object = parseJsonObject(body);
    if (!object.ok())
        return object.error();
    JsonFields top(object.value(), {});
    // Required fields are checked here even where their values do not enter HealthData; finish
    // decides whether the body decoded.
    top.requiredInteger(QStringLiteral("code"));
    struct Database {
        std::optional<QString> lastError;
    };
    const std::optional<HealthData> data = top.object<HealthData>(
        QStringLiteral("data"), [](const QJsonObject& o, QStringList path) -> Decoded<HealthData> {
            JsonFields f(o, std::move(path));
            HealthData read;
            f.requiredText(QStringLiteral("status"));
            read.degraded = f.requiredFlag(QStringLiteral("degraded"));
            const std::optional<Database> database = f.object<Database>(
                QStringLiteral("database"), [](const QJsonObject& d, QStringList p) -> Decoded<Database> {
                    JsonFields db(d, std::move(p));
                    db.requiredFlag(QStringLiteral("ready"));
                    db.requiredFlag(QStringLiteral("degraded"));
                    Database value{db.optionalText(QStringLiteral("lastError"))};
                    return db.finish(std::move(value));
                });
            if (database) {
                read.hasDatabase = true;
                read.lastError = database->lastError;
            }
            return f.finish(std::move(read));
        });
    // Without a readable data object, a default HealthData (not degraded) is handed to finish.
    return top.finish(data.value_or(HealthData{}));
}

}  // namespace

BackendHealthMonitor& BackendHealthMonitor::shared()
{
    // Built on first use with default options and never deleted.
    static BackendHealthMonitor* instance = new BackendHealthMonitor(Options{});  // lives as long as the process
    return *instance;
}

// m_base is declared before m_transport, so the transport is built with the base address already
// chosen here.
BackendHealthMonitor::BackendHealthMonitor(Options options, QObject* parent)
    : QObject(parent)
    , m_base(options.baseURL.isEmpty() ? GatewayWire::baseURLFromEnvironment() : options.baseURL)
    , m_options(options)
    , m_transport(new GatewayTransport(m_base, this))
{
}

BackendHealthMonitor::~BackendHealthMonitor() = default;

void BackendHealthMonitor::start()
{
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(m_options.interval);
    connect(m_timer, &QTimer::timeout, this, &BackendHealthMonitor::refresh);
    m_timer->start();
    // The timer first fires only after one interval (15 s by default), so the first check is made
    // here.
    refresh();
}

BackendHealthMonitor::Status BackendHealthMonitor::judge(int httpStatus, const QByteArray& body)
{
    // For example, a 503 gives Unreachable with the message "HTTP 503"; a 200 whose body fails to
    // decode is also Unreachable, with the decode reason.
    if (httpStatus != 200)
        return Status::unreachable(QStringLiteral("HTTP ") + QString::number(httpStatus));
    const Decoded<HealthData> data = decodeHealth(body);
    if (!data.ok())
        return Status::unreachable(GatewayWire::decodeReason(data.error()));
    // A degraded answer without lastError gets a fixed fallback message instead.
    if (data.value().degraded)
        return Status::degraded(data.value().lastError.value_or(QStringLiteral("存储降级为内存模式")));
    return Status::healthy();
}

void BackendHealthMonitor::refresh()
{
    // Example: checks 3 and 4 overlap and 4 answers first; m_applied becomes 4, and the answer to
    // 3 is then dropped.
    const quint64 number = ++m_issued;
    QNetworkRequest request(GatewayWire::appendPath(m_base, QStringLiteral("api/health")));
    m_transport->send(request, "GET", {}, m_options.timeout, this, [this, number](GatewayTransport::Answer answer) {
        // Checks may overlap: an older answer never replaces a newer one.
        if (number < m_applied)
            return;
        m_applied = number;
        if (answer.failure)
            return setStatus(Status::unreachable(*answer.failure));
        setStatus(judge(answer.status, answer.body));
    });
}

void BackendHealthMonitor::setStatus(const Status& status)
{
    // Equality covers the message as well, so a new error text under the same kind still emits
    // statusChanged.
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}
