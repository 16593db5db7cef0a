#pragma once

#include <QObject>
#include <QString>

// Publishes whether the local gateway is healthy. GUI thread only.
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

    static BackendHealthMonitor& shared();

    const Status& status() const { return m_status; }
    bool isStarted() const { return m_started; }

    // The first call starts polling; later calls do nothing.
    void start();
    // One health check; the result lands in status().
    void refresh();

    void setStatus(const Status& status);

signals:
    void statusChanged();

private:
    BackendHealthMonitor() = default;

    Status m_status;
    bool m_started = false;
};
