#pragma once

#include <QDateTime>
#include <QStringView>

#include <optional>

// The one reader of gateway and transcript time text. Keeps no state between calls, so
// it may run on any thread at once.
namespace EventTime {

// RFC 3339 with a fraction, then without; failing both, every space becomes "T", one
// trailing "Z" is dropped and "Z" appended, read again without a fraction (so zone-less
// text counts as UTC). Anything else yields no time. The result is in UTC.
std::optional<QDateTime> parse(QStringView text);

}  // namespace EventTime
