#pragma once

#include "Playback/TranscriptLine.h"

#include <QList>
#include <QString>

#include <optional>

struct TranscriptFileResult {
    bool exists = false;
    QList<TranscriptLine> lines;  // start ascending, unparsed starts first, file order kept among equals
    std::optional<QString> error;
};

// Reads one day file of JSON lines. Unreadable records are skipped. A file that is not
// a regular file, is larger than kMaxTranscriptFileBytes or is not valid UTF-8 gives an
// error and no lines. Blocking; any thread.
inline constexpr qint64 kMaxTranscriptFileBytes = 64LL * 1024 * 1024;
TranscriptFileResult readTranscriptFile(const QString& path);

// The records of a whole file's text.
QList<TranscriptLine> readTranscriptText(QStringView text);
