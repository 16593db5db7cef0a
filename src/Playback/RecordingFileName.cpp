/*
 * Reads a clip start from its file name without QDateTime parsing. splitName drops the last
 * extension and keeps up to three non-empty pieces between underscores; readCompact turns the
 * first two into a local date and time; readInteger reads an optional third piece as milliseconds
 * to add. A failure before the millisecond step gives the fallback, and a failure at it keeps the
 * second-precision start without the suffix flag.
 */
#include "Playback/RecordingFileName.h"

#include <QDate>
#include <QTime>

#include <array>
#include <limits>
#include <optional>

namespace {

// Up to three non-empty pieces of the name without its last extension, split at "_".
struct Pieces {
    std::array<QStringView, 3> piece;
    int count = 0;
};

Pieces splitName(QStringView name)
{
    // Only the last extension goes: "20240508_083000_500.mp4" becomes "20240508_083000_500".
    const auto dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name = name.first(dot);
    Pieces out;
    qsizetype begin = 0;
    // Running to begin == size reads the trailing piece; empty pieces are skipped, so "a__b" gives
    // "a" and "b", and anything after the third piece is ignored.
    while (begin <= name.size() && out.count < 3) {
        qsizetype end = name.indexOf(u'_', begin);
        if (end < 0)
            end = name.size();
        if (end > begin)
            out.piece[out.count++] = name.sliced(begin, end - begin);
        begin = end + 1;
    }
    return out;
}

std::optional<int> digits(QStringView text)
{
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // No overflow check is needed: callers pass at most four digits.
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

std::optional<QDateTime> readCompact(QStringView day, QStringView time)
{
    // The caller has checked the widths of 8 and 6, so every slice here is in range.
    const auto year = digits(day.first(4)), month = digits(day.sliced(4, 2)), dayOfMonth = digits(day.sliced(6, 2));
    const auto hour = digits(time.first(2)), minute = digits(time.sliced(2, 2)), second = digits(time.sliced(4, 2));
    if (!year || !month || !dayOfMonth || !hour || !minute || !second)
        return std::nullopt;
    const QDate date(*year, *month, *dayOfMonth);
    const QTime clock(*hour, *minute, *second);
    // QDate and QTime reject values such as month 13 or hour 24.
    if (!date.isValid() || !clock.isValid())
        return std::nullopt;
    QDateTime result(date, clock, Qt::LocalTime);
    // A valid date and time can still make an invalid local time; such a name falls back.
    if (!result.isValid())
        return std::nullopt;
    return result;
}

// A decimal integer with an optional sign; nothing beyond 64 bits reads.
std::optional<qint64> readInteger(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Rejects the digit when value * 10 + digit would pass the largest qint64.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace

ClipNameStart parseClipStart(QStringView fileName, const QDateTime& fallback)
{
    const Pieces pieces = splitName(fileName);
    // Both of the first two pieces must have exactly the compact widths, or the fallback is used.
    if (pieces.count < 2 || pieces.piece[0].size() != 8 || pieces.piece[1].size() != 6)
        return {fallback, false};
    const auto start = readCompact(pieces.piece[0], pieces.piece[1]);
    if (!start)
        return {fallback, false};
    if (pieces.count < 3)
        return {*start, false};
    const auto millis = readInteger(pieces.piece[2]);
    // A missing, unreadable, zero or negative suffix keeps the start unshifted and unflagged; the
    // value is not limited to below 1000, so "_1500" adds 1.5 s.
    if (!millis || *millis < 1)
        return {*start, false};
    // QDateTime spans about ±292 million years; a later result is invalid, not wrapped.
    const QDateTime shifted = start->addMSecs(*millis);
    // An invalid or earlier shifted time keeps the unshifted start.
    if (!shifted.isValid() || shifted < *start)
        return {*start, false};
    return {shifted, true};
}
