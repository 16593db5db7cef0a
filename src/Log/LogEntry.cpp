/*
 * Converts levels to and from their lowercase names, escapes control characters so an entry stays
 * on one line, builds the file's line from an entry, and makes random version 4 identifiers from
 * the global generator.
 */
#include "Log/LogEntry.h"

#include <QRandomGenerator>

#include <algorithm>

QString logLevelRawValue(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return QStringLiteral("debug");
    case LogLevel::Info: return QStringLiteral("info");
    case LogLevel::Warn: return QStringLiteral("warn");
    case LogLevel::Error: return QStringLiteral("error");
    }
    // Reached only for a value outside the four enumerators; it yields an empty name.
    return {};
}

std::optional<LogLevel> logLevelFromRawValue(const QString& raw)
{
    for (LogLevel level : kAllLogLevels) {
        if (logLevelRawValue(level) == raw)
            return level;
    }
    // The comparison is case-sensitive, so "Debug" or "DEBUG" gives no level.
    return std::nullopt;
}

QString escapeControlCharacters(const QString& text)
{
    auto needsEscape = [](QChar c) {
        const char16_t u = c.unicode();
        // 0x85, 0x2028 and 0x2029 are Unicode line breaks (NEL, line separator, paragraph
        // separator), so a viewer could split a line at them as it would at LF.
        return u < 0x20 || u == 0x7F || u == 0x85 || u == 0x2028 || u == 0x2029;
    };
    // When nothing needs escaping, the input is returned untouched, with no new string built.
    if (std::none_of(text.begin(), text.end(), needsEscape))
        return text;

    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        if (!needsEscape(c)) {
            out.append(c);
            continue;
        }
        switch (c.unicode()) {
        case u'\n': out.append(QLatin1String("\\n")); break;
        case u'\r': out.append(QLatin1String("\\r")); break;
        case u'\t': out.append(QLatin1String("\\t")); break;
        default:
            if (c.unicode() < 0x100)
                out.append(QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("\\X"), QLatin1String("\\x")));
            else
                out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
        }
    }
    return out;
}

QString formatLogLine(const LogEntry& entry)
{
    return entry.timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1String(" [")
        + logLevelRawValue(entry.level).toUpper() + QLatin1String("] [") + escapeControlCharacters(entry.category)
        + QLatin1String("] ") + escapeControlCharacters(entry.message);
}

QUuid makeLogEntryId()
{
    quint64 words[2];
    QRandomGenerator::global()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
    // Overwrites the version and variant bits of the random bytes, so the result parses as a
    // well-formed RFC 4122 version 4 identifier.
    bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return QUuid::fromRfc4122(bytes);
}
