/*
 * Keeps a per-day count in one settings text, "<day>|<count>": read returns today's key, with the
 * stored count only while the stored day is today's. parseCount turns the count text into a
 * non-negative number and gives 0 for any bad text.
 */
#include "Analysis/DayCounter.h"

#include "Analysis/AnalysisRefresh.h"

#include <limits>

namespace DayCounter {

qint64 parseCount(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return 0;
    // Accumulate as a negative number so that the full 64-bit range is representable.
    qint64 value = 0;
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return 0;
        const int digit = c.unicode() - u'0';
        // Stops the multiply before it passes -2^63. With value -922337203685477580 and digit 9,
        // the bound (kMin + 9) / 10 is -922337203685477579, so 0 is returned; with digit 8 the
        // value reaches kMin and the check below rejects it.
        if (value < (kMin + digit) / 10)
            return 0;
        value = value * 10 - digit;
    }
    if (negative)
        return 0;  // every negative count reads as 0
    if (value == kMin)
        return 0;  // 2^63 does not fit
    // Example: "123" runs 0, -1, -12, -123 and returns 123; "0" and "+0" return 0.
    return value < 0 ? -value : 0;
}

Reading read(QSettings& settings, const QString& key, const QDateTime& now)
{
    Reading reading{AnalysisRefresh::dayKey(now), 0};
    const QString storedText = settings.value(key).toString();
    QStringView stored = storedText;
    while (stored.startsWith(u'|'))
        stored = stored.mid(1);
    const qsizetype bar = stored.indexOf(u'|');
    if (bar < 0)
        return reading;
    const QStringView day = stored.left(bar);
    const QStringView count = stored.mid(bar + 1);
    // A value from another day, or with nothing after the bar, gives 0 with today's key, so the
    // count restarts at a day change.
    if (count.isEmpty() || day != reading.day)
        return reading;
    reading.count = parseCount(count);
    return reading;
}

void write(QSettings& settings, const QString& key, const QString& day, qint64 count)
{
    settings.setValue(key, day + QLatin1Char('|') + QString::number(count));
}

}  // namespace DayCounter
