/*
 * Parses an RFC 3339 date-time by walking a Cursor over the text field by field. QDate and QTime
 * then reject impossible values, and the instant is converted to UTC. formatUtcSeconds writes the
 * zoned, whole-second form back out.
 */
#include "Core/Rfc3339.h"

#include <QTimeZone>

namespace Rfc3339 {
namespace {

// A read position over a borrowed view. Each method advances only on success, so after a failed
// take the position is unchanged and another token may be tried.
class Cursor {
public:
    explicit Cursor(QStringView text) : m_text(text) {}

    bool digits(int count, int &value)
    {
        // With too few characters left it fails before looking at any. On a non-digit, value may
        // hold a partial number, but the position stays where it was.
        if (m_pos + count > m_text.size())
            return false;
        value = 0;
        for (int i = 0; i < count; ++i) {
            const QChar c = m_text[m_pos + i];
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        m_pos += count;
        return true;
    }
    bool take(QChar c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool peekDigit() const
    {
        return m_pos < m_text.size() && m_text[m_pos] >= u'0' && m_text[m_pos] <= u'9';
    }
    bool atEnd() const { return m_pos == m_text.size(); }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

}  // namespace

std::optional<QDateTime> parse(QStringView text, Fraction fraction)
{
    Cursor in(text);
    int year, month, day, hour, minute, second;
    if (!in.digits(4, year) || !in.take(u'-') || !in.digits(2, month) || !in.take(u'-')
        || !in.digits(2, day) || !in.take(u'T') || !in.digits(2, hour) || !in.take(u':')
        || !in.digits(2, minute) || !in.take(u':') || !in.digits(2, second))
        return std::nullopt;

    int millis = 0;
    if (in.take(u'.')) {
        if (fraction == Fraction::Forbidden)
            return std::nullopt;
        int count = 0;
        while (in.peekDigit()) {
            int digit;
            in.digits(1, digit);
            // A tenth digit rejects the text. Digits four to nine are read but dropped, so
            // ".1234567" keeps 123 ms.
            if (++count > 9)
                return std::nullopt;
            if (count <= 3)
                millis = millis * 10 + digit;
        }
        if (count == 0)
            return std::nullopt;
        // Pads short fractions to milliseconds: ".5" gives 5, then 50, then 500.
        for (int i = count; i < 3; ++i)
            millis *= 10;
    } else if (fraction == Fraction::Required) {
        return std::nullopt;
    }

    int offsetSeconds = 0;
    if (!in.take(u'Z')) {
        int sign = 0;
        if (in.take(u'+'))
            sign = 1;
        else if (in.take(u'-'))
            sign = -1;
        else
            return std::nullopt;
        int offsetHours, offsetMinutes;
        // Offset hours above 23 or minutes above 59 fail. "+08:00" gives 8 × 3600 = 28800 seconds,
        // and "-05:30" gives -19800.
        if (!in.digits(2, offsetHours) || !in.take(u':') || !in.digits(2, offsetMinutes)
            || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    }
    if (!in.atEnd())
        return std::nullopt;

    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millis);
    // QDate rejects month 13 or 30 February, and QTime rejects hour 24 or second 60, so a leap
    // second also fails.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone(offsetSeconds)).toUTC();
}

QString formatUtcSeconds(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

}  // namespace Rfc3339
