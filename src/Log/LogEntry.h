#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

enum class LogLevel { Debug, Info, Warn, Error };

inline constexpr std::array<LogLevel, 4> kAllLogLevels{LogLevel::Debug, LogLevel::Info, LogLevel::Warn,
                                                        LogLevel::Error};

QString logLevelRawValue(LogLevel level);                    // "debug", "info", "warn", "error"
std::optional<LogLevel> logLevelFromRawValue(const QString& raw);  // exact match only

struct LogEntry {
    QUuid id;
    QDateTime timestamp;
    LogLevel level = LogLevel::Info;
    QString category;
    QString message;

    friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// A random (version 4) identifier for an entry; cheaper than QUuid::createUuid(),
// which asks the kernel for every identifier.
QUuid makeLogEntryId();

// One line of vtl.log, without the trailing newline: "HH:mm:ss.SSS [LEVEL] [category] message".
// Control characters are escaped so that an entry never spans two lines.
QString formatLogLine(const LogEntry& entry);

// Replaces CR, LF, TAB and every other control character by a visible escape.
QString escapeControlCharacters(const QString& text);
