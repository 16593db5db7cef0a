#pragma once

#include <QString>
#include <QTimer>

#include <functional>

// A store's write that failed (a full disk) is tried again at the store's next change and
// by a slow timer until one lands; the landing after a failure is logged once. The store
// writes as before and reports each outcome here; the timer calls `retry`.
class WriteRetry {
public:
    static constexpr int kDefaultIntervalMs = 60000;

    WriteRetry(QString category, QString recoveredLine, std::function<void()> retry,
               int intervalMs = kDefaultIntervalMs);
    WriteRetry(const WriteRetry&) = delete;
    WriteRetry& operator=(const WriteRetry&) = delete;

    // Takes the outcome of a write and returns it: a failure starts the timer, the first
    // success after failures stops it and logs the recovery.
    bool record(bool landed);
    // Something was put off without a failed write (a backup that must come first).
    void schedule() { m_timer.start(); }
    // A failure streak is on: a store logs its error once per streak, not at every try.
    bool isFailing() const { return m_failing; }
    void setInterval(int ms) { m_timer.setInterval(ms); }

private:
    QString m_category;
    QString m_recoveredLine;
    bool m_failing = false;
    QTimer m_timer;
};
