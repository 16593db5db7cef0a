#include "Onvif/CameraClock.h"

#include "Log/LogCenter.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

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
    static Table instance;
    return instance;
}

QString cameraKey(const QUrl& url)
{
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + u':'
        + QString::number(url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
}

int number(const MiniXML::Element& parent, const char* name, bool* ok)
{
    bool read = false;
    const int value = MiniXML::firstText(parent, QLatin1String(name)).toInt(&read);
    *ok = *ok && read;
    return value;
}

// Seconds below a minute, minutes below an hour, else hours, rounded.
QString spanText(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 秒").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 分钟").arg((seconds + 30) / 60);
    return QStringLiteral("%1 小时").arg((seconds + 1800) / 3600);
}

// Stores a reading; returns the one it replaced.
std::optional<Reading> store(const QUrl& serviceURL, qint64 offsetSeconds, bool onRefusal)
{
    Table& t = table();
    const QMutexLocker lock(&t.mutex);
    const QString key = cameraKey(serviceURL);
    std::optional<Reading> before;
    if (const auto found = t.readings.constFind(key); found != t.readings.constEnd())
        before = *found;
    t.readings.insert(key, Reading{offsetSeconds, false, onRefusal || (before && before->stale)});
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

void record(const QUrl& serviceURL, qint64 offsetSeconds)
{
    const std::optional<Reading> before = store(serviceURL, offsetSeconds, false);
    const bool known = before && std::llabs(before->offsetSeconds - offsetSeconds) < kSameReadingSeconds;
    if (!known && std::llabs(offsetSeconds) >= kLargeOffsetSeconds)
        LogCenter::shared().warn(kCategory, serviceURL.host() + QStringLiteral(" ") + offsetNotice(offsetSeconds)
                                                + QStringLiteral("：请求按摄像头时间签名，事件时间按本机时钟记录"));
}

bool recordAfterRefusal(const QUrl& serviceURL, qint64 signedWithSeconds, qint64 offsetSeconds)
{
    const std::optional<Reading> before = store(serviceURL, offsetSeconds, true);
    const qint64 moved = offsetSeconds - signedWithSeconds;
    if (std::llabs(moved) <= kReadingErrorSeconds)
        return false;
    // Requests refused together each read the clock: the first says it moved.
    if (!before || std::llabs(offsetSeconds - before->offsetSeconds) > kReadingErrorSeconds)
        LogCenter::shared().warn(kCategory, serviceURL.host()
                                                + (moved > 0 ? QStringLiteral(" 摄像头时钟拨快了 ")
                                                             : QStringLiteral(" 摄像头时钟拨慢了 "))
                                                + spanText(std::llabs(moved))
                                                + QStringLiteral("：请求因此被拒，已按新时间重发"));
    return true;
}

void refused(const QUrl& serviceURL)
{
    Table& t = table();
    const QMutexLocker lock(&t.mutex);
    const auto found = t.readings.find(cameraKey(serviceURL));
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
    if (!known || std::llabs(known->offsetSeconds) <= kReadingErrorSeconds)
        return cameraTime;
    return cameraTime.addSecs(-known->offsetSeconds);
}

QString offsetNotice(qint64 offsetSeconds)
{
    const qint64 seconds = std::llabs(offsetSeconds);
    if (seconds < kLargeOffsetSeconds)
        return {};
    return QStringLiteral("摄像头时钟与本机相差 ") + spanText(seconds);
}

QString noticeFor(const QUrl& serviceURL)
{
    const std::optional<Reading> known = reading(serviceURL);
    return known ? offsetNotice(known->offsetSeconds) : QString();
}

QUrl deviceServiceOf(const QUrl& serviceURL)
{
    QUrl url;
    url.setScheme(serviceURL.scheme());
    url.setHost(serviceURL.host());
    url.setPort(serviceURL.port());
    url.setPath(QStringLiteral("/onvif/device_service"));
    return url;
}

std::optional<QDateTime> readSystemDateAndTime(const MiniXML::Element& root)
{
    const MiniXML::Element* utc = MiniXML::first(root, QStringLiteral("UTCDateTime"));
    const MiniXML::Element* date = utc ? MiniXML::first(*utc, QStringLiteral("Date")) : nullptr;
    const MiniXML::Element* time = utc ? MiniXML::first(*utc, QStringLiteral("Time")) : nullptr;
    if (!date || !time)
        return std::nullopt;
    bool ok = true;
    const QDate day(number(*date, "Year", &ok), number(*date, "Month", &ok), number(*date, "Day", &ok));
    const QTime clock(number(*time, "Hour", &ok), number(*time, "Minute", &ok), number(*time, "Second", &ok));
    if (!ok || !day.isValid() || !clock.isValid())
        return std::nullopt;
    return QDateTime(day, clock, Qt::UTC);
}

}  // namespace CameraClock
