/*
 * Formats a clip's start, span, size and length for display, with every clock in local time.
 */
#include "Playback/RecordingClip.h"

#include <QFileInfo>

#include <cmath>

namespace {

QString clockText(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace

QString RecordingClip::fileName() const
{
    return QFileInfo(id).fileName();
}

QString RecordingClip::rangeText() const
{
    // A missing, zero, negative or NaN length shows only the start.
    if (!duration || !(*duration > 0))
        return clockText(start);
    // The end is the start plus the length rounded to milliseconds: 08:30:00 with 90.4 s ends at
    // 08:31:30.
    const auto end = start.addMSecs(qint64(std::llround(*duration * 1000.0)));
    return clockText(start) + QChar(0x2013) + clockText(end);
}

QString RecordingClip::captionText() const
{
    return camera + QStringLiteral(" · ") + start.toLocalTime().toString(QStringLiteral("MM-dd HH:mm:ss"));
}

QString RecordingClip::sizeText() const
{
    const double kilobytes = double(sizeBytes) / 1024.0;
    const double megabytes = kilobytes / 1024.0;
    // The test uses bytes: 512000 bytes prints "500 KB", 1572864 prints "1.5 MB".
    if (sizeBytes < 1024 * 1024)
        return QString::asprintf("%.0f KB", kilobytes);
    return QString::asprintf("%.1f MB", megabytes);
}

QString RecordingClip::durationText() const
{
    if (!duration || !(*duration > 0) || !std::isfinite(*duration))
        return QStringLiteral("\u2014");
    // Truncated to whole seconds, minutes not split into hours: 3725.9 gives "62:05".
    const auto seconds = qint64(*duration);
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}
