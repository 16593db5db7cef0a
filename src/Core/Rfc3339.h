#pragma once

#include <QDateTime>
#include <QStringView>

#include <optional>

// Strict reader of RFC 3339 internet date-times: "2026-10-12T07:16:21Z",
// "2026-10-12T07:16:21.250+08:00". The whole text must match; a zone ("Z" or
// ±hh:mm) is required. Qt's own ISO reader is not used: it reads a text without a
// zone as local time and tolerates more than the form allows. Keeps no state, so it
// may be called from any thread.
namespace Rfc3339 {

enum class Fraction {
    Required,   // "ss.f…" with 1–9 digits; milliseconds kept, the rest cut off
    Forbidden,  // "ss" only
    Optional,
};

// The instant in UTC, or nothing when the text is not of the form or names a date
// or time that does not exist (month 13, 30 February, 24:00, offset 24:00).
std::optional<QDateTime> parse(QStringView text, Fraction fraction = Fraction::Optional);

// "2026-10-11T16:00:00Z": UTC, whole seconds.
QString formatUtcSeconds(const QDateTime &time);

}  // namespace Rfc3339
