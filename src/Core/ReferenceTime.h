#pragma once

#include <QDateTime>

#include <cmath>
#include <optional>

// Times in Vistrel's JSON files are seconds since 2001-01-01 00:00:00 UTC.
namespace ReferenceTime {

inline QDateTime epoch()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

inline double secondsSinceEpoch(const QDateTime& time)
{
    return static_cast<double>(epoch().msecsTo(time)) / 1000.0;
}

inline QDateTime fromSeconds(double seconds)
{
    return epoch().addMSecs(static_cast<qint64>(seconds * 1000.0)).toLocalTime();
}

// As fromSeconds, but none for a value that is not finite or lies outside the years
// 1 to 9999 (the millisecond count would overflow long before QDateTime's own limits).
inline std::optional<QDateTime> fromSecondsChecked(double seconds)
{
    static const double first = static_cast<double>(epoch().secsTo(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)));
    static const double last =
        static_cast<double>(epoch().secsTo(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC)));
    if (!std::isfinite(seconds) || seconds < first || seconds > last)
        return std::nullopt;
    return fromSeconds(seconds);
}

inline double now()
{
    return secondsSinceEpoch(QDateTime::currentDateTimeUtc());
}

}  // namespace ReferenceTime
