/*
 * Reads a transcript day file through a size-guarded read, decodes it strictly as UTF-8, parses
 * each nonblank line as one record and orders the records by start.
 */
#include "Playback/TranscriptFile.h"

#include "Core/GuardedFileRead.h"

#include <QStringDecoder>

#include <algorithm>

QList<TranscriptLine> readTranscriptText(QStringView text)
{
    QList<TranscriptLine> lines;
    for (QStringView piece : text.tokenize(u'\n')) {
        // Trimming also strips the '\r' of "\r\n" endings, so CRLF files read alike.
        piece = piece.trimmed();
        if (piece.isEmpty())
            continue;
        if (auto line = readTranscriptRecord(piece.toUtf8()))
            lines.append(std::move(*line));
    }
    // unparsedStart() lies in year 1, so lines with unreadable starts sort first; stability keeps
    // file order among equal starts.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const TranscriptLine& a, const TranscriptLine& b) { return a.start < b.start; });
    return lines;
}

TranscriptFileResult readTranscriptFile(const QString& path)
{
    TranscriptFileResult result;
    const GuardedFileRead file = readFileGuarded(path, kMaxTranscriptFileBytes);
    // A missing file is not an error: exists stays false and error stays empty.
    if (file.isMissing())
        return result;
    result.exists = true;
    if (!file.isRead()) {
        result.error = file.reason;
        return result;
    }
    const QByteArray& bytes = file.bytes;

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // One invalid byte rejects the whole file rather than dropping only its line.
    if (decoder.hasError()) {
        result.error = QStringLiteral("文件不是有效的 UTF-8 文本");
        return result;
    }
    result.lines = readTranscriptText(text);
    return result;
}
