#pragma once

#include <QDateTime>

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

inline double now()
{
    return secondsSinceEpoch(QDateTime::currentDateTimeUtc());
}

}  // namespace ReferenceTime
