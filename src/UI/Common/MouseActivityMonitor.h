#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>

// Publishes the time of the last click, mouse movement, key press or scroll anywhere in
// the application, at most once per kThrottleMs. Events pass on unchanged.
class MouseActivityMonitor : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kThrottleMs = 150;
    using Clock = std::function<QDateTime()>;

    explicit MouseActivityMonitor(QObject* parent = nullptr, Clock clock = {});
    ~MouseActivityMonitor() override;

    QDateTime lastActivity() const { return m_lastActivity; }

signals:
    void lastActivityChanged(const QDateTime& time);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool isActivity(const QEvent* event);

    Clock m_clock;
    QDateTime m_lastActivity;
    QDateTime m_lastFire;  // invalid: nothing counted yet
};
