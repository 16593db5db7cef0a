#pragma once

#include <QDateTime>
#include <QSettings>
#include <QString>

// A count kept in the settings as "<Beijing day key>|<count>" that starts again from
// zero when the Beijing day changes, without any timer. Read and write are not atomic
// together; callers run them one after the other on one thread.
namespace DayCounter {

struct Reading {
    QString day;  // always today's key, never the stored one
    qint64 count = 0;
};

Reading read(QSettings& settings, const QString& key, const QDateTime& now);
void write(QSettings& settings, const QString& key, const QString& day, qint64 count);

// The count part of a stored value: optional sign and digits within 64 bits, at least 1.
qint64 parseCount(QStringView text);

}  // namespace DayCounter
