#pragma once

#include "Analysis/AIEvent.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <optional>

// Beijing days and the small list operations behind the analysis screen's automatic
// refresh. Every function may be called from any thread.
namespace AnalysisRefresh {

struct DayBounds {
    QDateTime start;
    QDateTime end;
};

// The named zone, or a fixed UTC+8 when the system does not know it.
QTimeZone beijingZone(const QByteArray& ianaID = QByteArrayLiteral("Asia/Shanghai"));
// The Beijing zone, made once per process.
const QTimeZone& cst();

// The Beijing day holding time: 00:00 Beijing to 00:00 of the next day.
DayBounds dayBounds(const QDateTime& time, const QTimeZone& zone = cst());
// The Beijing day named "yyyy-MM-dd"; nullopt for text that is no such date.
std::optional<DayBounds> dayBounds(const QString& dayKey, const QTimeZone& zone = cst());
// "yyyy-MM-dd" of time in Beijing.
QString dayKey(const QDateTime& time, const QTimeZone& zone = cst());
// Whether two times fall on the same Beijing calendar day.
bool sameDay(const QDateTime& a, const QDateTime& b, const QTimeZone& zone = cst());
// "yyyy-MM-ddTHH:mm:ssZ" in UTC, no fraction.
QString rfc3339(const QDateTime& time);

// Events whose id the brief did not cover; 0 when there is no brief (empty briefIDs).
qint64 newCount(const QList<AIEvent>& events, const QSet<qint64>& briefIDs);
// The latest event time as local "HH:mm:ss"; "——" when no event has one.
QString newestText(const QList<AIEvent>& events);
std::optional<qint64> maxID(const QList<AIEvent>& events);
// An empty camera set keeps everything; otherwise the events of those cameras, in order.
QList<AIEvent> filter(const QList<AIEvent>& events, const QSet<qint64>& cameraIDs);
// Same length and the same id at every position.
bool sameIDs(const QList<AIEvent>& a, const QList<AIEvent>& b);

}  // namespace AnalysisRefresh
