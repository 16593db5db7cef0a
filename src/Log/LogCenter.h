#pragma once

#include "Log/LogEntry.h"

#include <QList>
#include <QObject>

#include <optional>

class LogWriter;

// The process-wide log: every component reports through LogCenter::shared().log().
// log() may be called from any thread and returns at once: the entry is queued to a
// writer thread that appends it to vtl.log in call order, then handed to the GUI
// thread, which keeps the newest kHistoryLimit entries for the log viewer.
class LogCenter : public QObject {
    Q_OBJECT

public:
    static constexpr int kHistoryLimit = 2000;

    static LogCenter& shared();

    void log(LogLevel level, const QString& category, const QString& message);
    void debug(const QString& category, const QString& message) { log(LogLevel::Debug, category, message); }
    void info(const QString& category, const QString& message) { log(LogLevel::Info, category, message); }
    void warn(const QString& category, const QString& message) { log(LogLevel::Warn, category, message); }
    void error(const QString& category, const QString& message) { log(LogLevel::Error, category, message); }

    // Empties the history (not the file). Goes through the same queue as log(), so
    // everything logged before the call is removed and everything after it stays.
    void clear();

    // Blocks until every line logged before the call is in the file.
    void flush();

    // GUI thread only.
    const QList<LogEntry>& entries() const { return m_entries; }
    QList<LogEntry> filteredEntries() const;
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    std::optional<LogLevel> filterLevel() const { return m_filterLevel; }
    void setFilterLevel(std::optional<LogLevel> level);
    QString filterText() const { return m_filterText; }
    void setFilterText(const QString& text);

    // The file every line goes to; fixed when the first line is written.
    QString logFilePath() const;

signals:
    void entriesChanged();
    void enabledChanged(bool enabled);
    void filterChanged();

private:
    LogCenter();
    ~LogCenter() override;

    void receiveBatch(QList<LogEntry> batch, bool clearFirst);

    LogWriter* m_writer = nullptr;
    QList<LogEntry> m_entries;
    bool m_enabled = false;
    std::optional<LogLevel> m_filterLevel;
    QString m_filterText;

    friend class LogWriter;
};

// Applies the viewer's filters: level by equality, then the trimmed text (case-insensitive)
// against message and category. Order is kept.
QList<LogEntry> filterLogEntries(const QList<LogEntry>& entries, std::optional<LogLevel> level,
                                 const QString& text);
