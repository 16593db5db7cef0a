#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>

class GatewayTransport;
class QTimer;

// Publishes whether the local gateway is healthy: a check of "api/health" at start and
// every 15 s, on its own connection (no token, no cache, 6 s in all). GUI thread only.
class BackendHealthMonitor : public QObject {
    Q_OBJECT

public:
    struct Status {
        enum class Kind { Degraded, Unreachable, Unknown, Healthy };
        Kind kind = Kind::Unknown;
        QString message;  // detail of Degraded and Unreachable

        static Status degraded(const QString& text) { return {Kind::Degraded, text}; }
        static Status unreachable(const QString& text) { return {Kind::Unreachable, text}; }
        static Status unknown() { return {Kind::Unknown, {}}; }
        static Status healthy() { return {Kind::Healthy, {}}; }
        // Degraded and unreachable are the states the main window shows a bar for.
        bool isTrouble() const { return kind == Kind::Degraded || kind == Kind::Unreachable; }
        friend bool operator==(const Status&, const Status&) = default;
    };

    struct Options {
        QUrl baseURL;  // empty = VTL_GATEWAY_BASE or the default
        std::chrono::milliseconds timeout = std::chrono::seconds(6);
        std::chrono::milliseconds interval = std::chrono::seconds(15);
    };

    static BackendHealthMonitor& shared();

    explicit BackendHealthMonitor(Options options, QObject* parent = nullptr);
    ~BackendHealthMonitor() override;

    const Status& status() const { return m_status; }
    bool isStarted() const { return m_timer != nullptr; }
    QUrl baseURL() const { return m_base; }

    // The first call checks at once and starts polling; later calls do nothing.
    void start();
    // One health check; the result lands in status() unless a newer check has landed first.
    void refresh();

    void setStatus(const Status& status);

    // The status a health answer gives (HTTP status, body).
    static Status judge(int httpStatus, const QByteArray& body);

signals:
    void statusChanged();

private:
    QUrl m_base;
    Options m_options;
    GatewayTransport* m_transport;
    QTimer* m_timer = nullptr;
    Status m_status;
    quint64 m_issued = 0;   // checks started
    quint64 m_applied = 0;  // number of the newest check whose answer was applied
};
