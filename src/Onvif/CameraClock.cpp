/*
 * Keeps one clock reading per camera in a process-wide table behind one mutex, keyed by lowercased
 * scheme, host and port. Measure turns one round trip into an offset and an error. record and
 * recordAfterRefusal store that reading and log a large or changed offset. refused marks a reading
 * stale unless the reading was itself taken after a refusal, and accepted clears that flag, so a
 * second refusal right after a re-read does not trigger another read. toOurTime moves camera times
 * by the stored offset only when the offset exceeds the reading's error.
 */
#include "Onvif/CameraClock.h"

#include "Log/LogCenter.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstdlib>

namespace CameraClock {

namespace {

const QString kCategory = QStringLiteral("设备");
// Readings this close are the same clock; only a new offset is worth a line in the log.
constexpr qint64 kSameReadingSeconds = 60;

struct Table {
    QMutex mutex;
    QHash<QString, Reading> readings;
};

Table& table()
{
    // The function-local static is built once, thread-safely, on first use. Every function below
    // takes its mutex before touching readings.
    static Table instance;
    return instance;
}

QString cameraKey(const QUrl& url)
{
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + u':'
        + QString::number(url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
}

// ok only ever goes from true to false, so one bad field spoils the whole date. A failed
// conversion returns 0, which only ok marks as bad.
int number(const MiniXML::Element& parent, const char* name, bool* ok)
{
    bool read = false;
    const int value = MiniXML::firstText(parent, QLatin1String(name)).toInt(&read);
    *ok = *ok && read;
    return value;
}

// How far a clock moved: seconds below a minute, else rounded to minutes, and to hours
// from an hour on. Two readings are each a second or so off, so a move of an hour can
// measure 3599 s.
QString moveText(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 秒").arg(seconds);
    // Worked: 89 s gives (89+30)/60 = 1 minute. 3599 s gives 60 minutes, so it falls through to
    // hours: (3599+1800)/3600 = 1.
    const qint64 minutes = (seconds + 30) / 60;
    if (minutes < 60)
        return QStringLiteral("%1 分钟").arg(minutes);
    return QStringLiteral("%1 小时").arg((seconds + 1800) / 3600);
}

qint64 roundedSeconds(qint64 ms)
{
    // Rounds half away from zero on both signs: 1500 ms gives 2 s, -1500 ms gives -2 s, and 1499
    // ms gives 1 s.
    return ms >= 0 ? (ms + 500) / 1000 : -((-ms + 500) / 1000);
}

// Within its error an offset is no offset: the time is kept as the camera gave it.
QDateTime shifted(const QDateTime& cameraTime, qint64 offsetSeconds, qint64 errorMs)
{
    // Example: an offset of 1 s with a 1200 ms error gives 1000 <= 1200, so the time is kept. An
    // offset of 3600 s takes an hour off.
    if (std::llabs(offsetSeconds) * 1000 <= errorMs)
        return cameraTime;
    return cameraTime.addSecs(-offsetSeconds);
}

// Stores a reading; returns the one it replaced.
std::optional<Reading> store(const QUrl& serviceURL, const Measure& measure, bool onRefusal)
{
    Table& t = table();
    // The lookup and the insert share one lock, so two readings stored at once do not both see the
    // same old reading as the one they replaced.
    const QMutexLocker lock(&t.mutex);
    const QString key = cameraKey(serviceURL);
    std::optional<Reading> before;
    if (const auto found = t.readings.constFind(key); found != t.readings.constEnd())
        before = *found;
    // The new reading always starts with stale false. It counts as read on refusal when the caller
    // says so, or when it replaces a reading that refused had marked stale.
    t.readings.insert(key, Reading{measure.offsetSeconds, measure.errorMs, false,
                                   onRefusal || (before && before->stale)});
    return before;
}

}  // namespace

std::optional<Reading> reading(const QUrl& serviceURL)
{
    Table& t = table();
    const QMutexLocker lock(&t.mutex);
    const auto found = t.readings.constFind(cameraKey(serviceURL));
    if (found == t.readings.constEnd())
        return std::nullopt;
    return *found;
}

Measure Measure::between(const QDateTime& asked, const QDateTime& cameraTime, const QDateTime& answered)
{
    // The camera answered somewhere in the round trip, in whole seconds cut off: its time
    // was half a second on, on average, at the middle of the trip.
    const qint64 roundTripMs = std::max<qint64>(0, asked.msecsTo(answered));
    // Example: asked at 12:00:00.000, answered at 12:00:00.400, camera says 13:00:00. The middle
    // is 12:00:00.200, the offset is 3599800 + 500 = 3600300 ms, rounded to 3600 s, and the error
    // is 200 + 1000 = 1200 ms.
    const QDateTime middle = asked.addMSecs(roundTripMs / 2);
    const qint64 offsetMs = middle.msecsTo(cameraTime) + 500;
    return Measure{roundedSeconds(offsetMs), roundTripMs / 2 + 1000};
}

Measure Measure::stampedAt(const QDateTime& asked, const QDateTime& cameraTime, const QDateTime& answered)
{
    // Times given in reverse order count as a zero round trip, so the error never goes below the
    // 1000 ms for the camera's seconds.
    const qint64 roundTripMs = std::max<qint64>(0, asked.msecsTo(answered));
    // A stamp in whole seconds was cut off: half a second on, on average.
    const qint64 offsetMs = answered.msecsTo(cameraTime) + (cameraTime.time().msec() == 0 ? 500 : 0);
    // The whole round trip, not half, goes into the error here. A stamp that carries milliseconds
    // gets no half second added.
    return Measure{roundedSeconds(offsetMs), roundTripMs + 1000};
}

void record(const QUrl& serviceURL, const Measure& measure)
{
    const qint64 offsetSeconds = measure.offsetSeconds;
    const std::optional<Reading> before = store(serviceURL, measure, false);
    // Known when the previous offset is within a minute of this one, for example 3600 s then 3630
    // s. A large offset is logged on the first reading and again only after it shifts by a minute
    // or more.
    const bool known = before && std::llabs(before->offsetSeconds - offsetSeconds) < kSameReadingSeconds;
    if (!known && std::llabs(offsetSeconds) >= kLargeOffsetSeconds)
        LogCenter::shared().warn(kCategory, serviceURL.host() + QStringLiteral(" ") + offsetNotice(offsetSeconds)
                                                + QStringLiteral("：请求按摄像头时间签名，事件时间按本机时钟记录"));
}

bool recordAfterRefusal(const QUrl& serviceURL, const Reading& signedWith, const Measure& measure)
{
    const std::optional<Reading> before = store(serviceURL, measure, true);
    const qint64 moved = measure.offsetSeconds - signedWith.offsetSeconds;
    const auto beyondErrors = [&](qint64 seconds, const Reading& earlier) {
        // Example: two errors of 1200 ms allow 2400 ms. A move of 2 s (2000) is within them and
        // gives false, while a move of 3 s is beyond them.
        return std::llabs(seconds) * 1000 > earlier.errorMs + measure.errorMs;
    };
    if (!beyondErrors(moved, signedWith))
        return false;
    // Requests refused together each read the clock: the first says it moved.
    if (!before || beyondErrors(measure.offsetSeconds - before->offsetSeconds, *before))
        LogCenter::shared().warn(kCategory, serviceURL.host()
                                                + (moved > 0 ? QStringLiteral(" 摄像头时钟拨快了 ")
                                                             : QStringLiteral(" 摄像头时钟拨慢了 "))
                                                + moveText(std::llabs(moved))
                                                + QStringLiteral("：请求因此被拒，已按新时间重发"));
    return true;
}

void refused(const QUrl& serviceURL)
{
    Table& t = table();
    const QMutexLocker lock(&t.mutex);
    const auto found = t.readings.find(cameraKey(serviceURL));
    // A reading taken after a refusal is left unmarked, so a repeated refusal does not cause
    // another read.
    if (found != t.readings.end() && !found->readOnRefusal)
        found->stale = true;
}

void accepted(const QUrl& serviceURL)
{
    Table& t = table();
    const QMutexLocker lock(&t.mutex);
    const auto found = t.readings.find(cameraKey(serviceURL));
    if (found != t.readings.end())
        found->readOnRefusal = false;
}

QDateTime toOurTime(const QUrl& serviceURL, const QDateTime& cameraTime)
{
    const std::optional<Reading> known = reading(serviceURL);
    if (!known)
        return cameraTime;
    return shifted(cameraTime, known->offsetSeconds, known->errorMs);
}

QDateTime toOurTime(const QUrl& serviceURL, const QDateTime& cameraTime, const std::optional<Measure>& answer)
{
    if (!answer)
        return toOurTime(serviceURL, cameraTime);
    const std::optional<Reading> known = reading(serviceURL);
    if (known
        && std::llabs(answer->offsetSeconds - known->offsetSeconds) * 1000 <= answer->errorMs + known->errorMs)
        return shifted(cameraTime, known->offsetSeconds, known->errorMs);
    return shifted(cameraTime, answer->offsetSeconds, answer->errorMs);
}

QString offsetNotice(qint64 offsetSeconds)
{
    const qint64 seconds = std::llabs(offsetSeconds);
    // Worked: 299 s gives an empty string, 300 s gives (300+30)/60 = 5 minutes, and 5400 s gives
    // (5400+1800)/3600 = 2 hours. The sign is dropped, so a camera behind reads the same as one
    // ahead.
    if (seconds < kLargeOffsetSeconds)
        return {};
    if (seconds < 3600)
        return QStringLiteral("摄像头时钟与本机相差 %1 分钟").arg((seconds + 30) / 60);
    return QStringLiteral("摄像头时钟与本机相差 %1 小时").arg((seconds + 1800) / 3600);
}

QString noticeFor(const QUrl& serviceURL)
{
    const std::optional<Reading> known = reading(serviceURL);
    return known ? offsetNotice(known->offsetSeconds) : QString();
}

QUrl deviceServiceOf(const QUrl& serviceURL)
{
    // The path, query and user info of the input are not carried over. port() is -1 when the URL
    // gave none, and setPort(-1) leaves the port unset.
    QUrl url;
    url.setScheme(serviceURL.scheme());
    url.setHost(serviceURL.host());
    url.setPort(serviceURL.port());
    url.setPath(QStringLiteral("/onvif/device_service"));
    return url;
}

std::optional<QDateTime> readSystemDateAndTime(const MiniXML::Element& root)
{
    // UTCDateTime is the first one found anywhere in the answer, in pre-order. Date and Time are
    // searched only inside it.
    const MiniXML::Element* utc = MiniXML::first(root, QStringLiteral("UTCDateTime"));
    const MiniXML::Element* date = utc ? MiniXML::first(*utc, QStringLiteral("Date")) : nullptr;
    const MiniXML::Element* time = utc ? MiniXML::first(*utc, QStringLiteral("Time")) : nullptr;
    if (!date || !time)
        return std::nullopt;
    bool ok = true;
    const QDate day(number(*date, "Year", &ok), number(*date, "Month", &ok), number(*date, "Day", &ok));
    const QTime clock(number(*time, "Hour", &ok), number(*time, "Minute", &ok), number(*time, "Second", &ok));
    // QDate and QTime reject values such as month 13 or hour 24, which pass as numbers and so get
    // through ok alone.
    if (!ok || !day.isValid() || !clock.isValid())
        return std::nullopt;
    return QDateTime(day, clock, Qt::UTC);
}

}  // namespace CameraClock
