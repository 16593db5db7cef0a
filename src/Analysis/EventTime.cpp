/*
 * Turns gateway or transcript time text into a UTC QDateTime by trying three RFC 3339 readings in
 * turn.
 */
#include "Analysis/EventTime.h"

#include "Core/Rfc3339.h"

namespace EventTime {

std::optional<QDateTime> parse(QStringView text)
{
    if (std::optional<QDateTime> time = Rfc3339::parse(text, Rfc3339::Fraction::Required))
        return time;
    if (std::optional<QDateTime> time = Rfc3339::parse(text, Rfc3339::Fraction::Forbidden))
        return time;
    // Last resort: spaces become "T" and exactly one final "Z" is kept, so text with a "Z" and
    // zone-less text both end with one.
    QString rewritten = text.toString();
    rewritten.replace(QLatin1Char(' '), QLatin1Char('T'));
    if (rewritten.endsWith(QLatin1Char('Z')))
        rewritten.chop(1);
    rewritten.append(QLatin1Char('Z'));
    return Rfc3339::parse(rewritten, Rfc3339::Fraction::Forbidden);
}

}  // namespace EventTime
