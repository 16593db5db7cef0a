#pragma once

#include <QObject>
#include <QUuid>

#include <chrono>
#include <functional>

class EventStore;

// Clears the store's alert once it has been shown for its display time, counted from
// that alert's own arrival. A newer alert restarts the count for itself; an alert that
// was replaced, opened or dismissed is never cleared by an older timer.
class AlertBannerTimer : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDisplayTime{8000};
    // Runs fire after delay on the GUI thread (a QTimer by default; tests pass a fake).
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)>;

    explicit AlertBannerTimer(EventStore& store, QObject* parent = nullptr, Scheduler scheduler = {});

private:
    void alertChanged();

    EventStore& m_store;
    Scheduler m_scheduler;
    QUuid m_shownID;
    quint64 m_generation = 0;
};
