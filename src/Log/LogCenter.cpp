/*
 * Implements the shared log. Each entry is stamped with an identifier and UTC time and handed to a
 * LogWriter. The writer's thread writes it to the file and passes each batch back through a queued
 * call to this object's thread. There, receiveBatch keeps the newest kHistoryLimit entries and
 * signals viewers, and filteredEntries reads that history with the viewer's level and text.
 */
#include "Log/LogCenter.h"

#include "Core/AppPaths.h"
#include "Log/LogWriter.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>

LogCenter& LogCenter::shared()
{
    // Never destroyed: threads may log until the process ends. The writer thread ends
    // with the application object (or at exit without one), before static destruction
    // takes away what formatting a line needs; later lines are written by the caller.
    static LogCenter* instance = [] {
        auto* center = new LogCenter;
        // Both hooks stop the writer. A second call finds the thread already joined and only
        // drains what was queued since.
        qAddPostRoutine([] { LogCenter::shared().m_writer->shutdown(); });
        std::atexit([] { LogCenter::shared().m_writer->shutdown(); });
        return center;
    }();
    return *instance;
}

LogCenter::LogCenter()
{
    // The history belongs to the GUI thread, whichever thread logged first.
    if (auto* app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());

    m_writer = new LogWriter([] { return AppPaths::logsDir() + QStringLiteral("/vtl.log"); },
                             [this](QList<LogEntry> batch, bool clearFirst) {
                                 // A queued call is used so that receiveBatch always runs on the
                                 // thread this object lives in, never on the writer's thread,
                                 // which is where this callback runs.
                                 QMetaObject::invokeMethod(
                                     this,
                                     [this, batch = std::move(batch), clearFirst]() mutable {
                                         receiveBatch(std::move(batch), clearFirst);
                                     },
                                     Qt::QueuedConnection);
                             });
}

LogCenter::~LogCenter()
{
    delete m_writer;
}

void LogCenter::log(LogLevel level, const QString& category, const QString& message)
{
    m_writer->push(LogEntry{makeLogEntryId(), QDateTime::currentDateTimeUtc(), level, category, message});
}

void LogCenter::clear()
{
    m_writer->pushClear();
}

void LogCenter::flush()
{
    m_writer->flush();
}

QString LogCenter::logFilePath() const
{
    return m_writer->filePath();
}

void LogCenter::receiveBatch(QList<LogEntry> batch, bool clearFirst)
{
    // A clear marker arrives as the flag on the batch that follows it, so the old history goes
    // before the new entries are added.
    if (clearFirst)
        m_entries.clear();
    m_entries.append(std::move(batch));
    // Drops the oldest entries. For example, 1990 held entries plus a batch of 20 make 2010, so
    // the first 10 are removed.
    if (m_entries.size() > kHistoryLimit)
        m_entries.remove(0, m_entries.size() - kHistoryLimit);
    emit entriesChanged();
}

QList<LogEntry> LogCenter::filteredEntries() const
{
    return filterLogEntries(m_entries, m_filterLevel, m_filterText);
}

void LogCenter::setEnabled(bool enabled)
{
    // Only a real change emits, so setting the same value twice notifies no one.
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged(enabled);
}

void LogCenter::setFilterLevel(std::optional<LogLevel> level)
{
    if (m_filterLevel == level)
        return;
    m_filterLevel = level;
    emit filterChanged();
}

void LogCenter::setFilterText(const QString& text)
{
    if (m_filterText == text)
        return;
    m_filterText = text;
    emit filterChanged();
}

QList<LogEntry> filterLogEntries(const QList<LogEntry>& entries, std::optional<LogLevel> level,
                                 const QString& text)
{
    const QString needle = text.trimmed();
    // With no level and blank text (spaces alone trim to empty), the list comes back as it is,
    // without the loop.
    if (!level && needle.isEmpty())
        return entries;
    QList<LogEntry> out;
    for (const LogEntry& entry : entries) {
        if (level && entry.level != *level)
            continue;
        // An entry is kept when the text is found in either its message or its category.
        if (!needle.isEmpty() && !entry.message.contains(needle, Qt::CaseInsensitive)
            && !entry.category.contains(needle, Qt::CaseInsensitive))
            continue;
        out.append(entry);
    }
    return out;
}
