/*
 * Cuts time into Beijing calendar days and does the small list work the analysis refresh needs.
 * The day functions convert a time into the zone and build midnight bounds there; the zone
 * defaults to cst(), built once from the IANA name with a fixed UTC+8 fallback. The list functions
 * count, compare and filter AIEvent lists by id and camera, and keep input order.
 */
#include "Analysis/AnalysisRefresh.h"

#include "Core/Rfc3339.h"

#include <algorithm>

namespace AnalysisRefresh {

namespace {

constexpr int kBeijingOffsetSeconds = 8 * 3600;

bool isDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

QTimeZone beijingZone(const QByteArray& ianaID)
{
    if (QTimeZone::isTimeZoneIdAvailable(ianaID)) {
        QTimeZone zone(ianaID);
        if (zone.isValid())
            return zone;
    }
    // Reached when the system's zone database lacks the name or builds an invalid zone from it.
    return QTimeZone(kBeijingOffsetSeconds);
}

const QTimeZone& cst()
{
    static const QTimeZone zone = beijingZone();  // initialised once, thread-safely
    return zone;
}

DayBounds dayBounds(const QDateTime& time, const QTimeZone& zone)
{
    const QDate date = time.toTimeZone(zone).date();
    const QDateTime start(date, QTime(0, 0), zone);
    QDateTime end(date.addDays(1), QTime(0, 0), zone);
    // Next midnight can be an invalid QDateTime; start plus 24 hours takes its place. For a
    // Beijing day, start is 16:00Z of the previous UTC day and end is 16:00Z of the same UTC date.
    if (!end.isValid())
        end = start.addSecs(86400);
    return {start, end};
}

std::optional<DayBounds> dayBounds(const QString& dayKey, const QTimeZone& zone)
{
    // Exactly "yyyy-MM-dd": a key made by dayKey() always reads back; words never do.
    if (dayKey.size() != 10 || dayKey.at(4) != u'-' || dayKey.at(7) != u'-')
        return std::nullopt;
    // Positions 4 and 7 are already '-', so the digit runs are year 0-3, month 5-6 and day 8-9,
    // and toInt cannot fail on them.
    const QStringView key(dayKey);
    if (!isDigits(key.mid(0, 4)) || !isDigits(key.mid(5, 2)) || !isDigits(key.mid(8, 2)))
        return std::nullopt;
    const QDate date(key.mid(0, 4).toInt(), key.mid(5, 2).toInt(), key.mid(8, 2).toInt());
    // QDate rejects month 13 or day 30 of February here, so such keys give nullopt.
    if (!date.isValid())
        return std::nullopt;
    return dayBounds(QDateTime(date, QTime(0, 0), zone), zone);
}

QString dayKey(const QDateTime& time, const QTimeZone& zone)
{
    return time.toTimeZone(zone).date().toString(QStringLiteral("yyyy-MM-dd"));
}

bool sameDay(const QDateTime& a, const QDateTime& b, const QTimeZone& zone)
{
    return a.toTimeZone(zone).date() == b.toTimeZone(zone).date();
}

QString rfc3339(const QDateTime& time)
{
    return Rfc3339::formatUtcSeconds(time);
}

qint64 newCount(const QList<AIEvent>& events, const QSet<qint64>& briefIDs)
{
    // An empty set means no brief was made, so no event counts as new, rather than the whole page.
    if (briefIDs.isEmpty())
        return 0;
    return std::count_if(events.begin(), events.end(), [&](const AIEvent& e) { return !briefIDs.contains(e.id); });
}

QString newestText(const QList<AIEvent>& events)
{
    std::optional<QDateTime> newest;
    for (const AIEvent& event : events) {
        if (event.timestamp && (!newest || *event.timestamp > *newest))
            newest = event.timestamp;
    }
    if (!newest)
        return QStringLiteral("——");
    return newest->toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

std::optional<qint64> maxID(const QList<AIEvent>& events)
{
    if (events.isEmpty())
        return std::nullopt;
    // Ties keep the first maximal element; only its id is returned, so which one it is makes no
    // difference.
    return std::max_element(events.begin(), events.end(), [](const AIEvent& a, const AIEvent& b) {
               return a.id < b.id;
           })->id;
}

QList<AIEvent> filter(const QList<AIEvent>& events, const QSet<qint64>& cameraIDs)
{
    if (cameraIDs.isEmpty())
        return events;
    QList<AIEvent> kept;
    std::copy_if(events.begin(), events.end(), std::back_inserter(kept),
                 [&](const AIEvent& e) { return cameraIDs.contains(e.cameraID); });
    return kept;
}

bool sameIDs(const QList<AIEvent>& a, const QList<AIEvent>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const AIEvent& x, const AIEvent& y) { return x.id == y.id; });
}

}  // namespace AnalysisRefresh
