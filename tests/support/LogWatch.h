#pragma once

#include "Log/LogCenter.h"
#include "support/TestSupport.h"

#include <QStringList>

#include <chrono>

// Finds log lines of the GUI-thread history, waiting for lines still on their way.
namespace logwatch {

inline QStringList lines(const QString& category)
{
    QStringList found;
    for (const LogEntry& entry : LogCenter::shared().entries()) {
        if (entry.category == category)
            found << QStringLiteral("[%1] %2").arg(logLevelRawValue(entry.level), entry.message);
    }
    return found;
}

inline bool waitFor(const QString& category, const QString& line,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    return vtltest::waitUntil([&] { return lines(category).contains(line); }, timeout);
}

// Lets everything logged so far reach the history, turning the event loop meanwhile: the
// writer posts each batch to the history before flush() returns.
inline void settle()
{
    LogCenter::shared().flush();
    vtltest::runQueuedCalls();
}

}  // namespace logwatch
