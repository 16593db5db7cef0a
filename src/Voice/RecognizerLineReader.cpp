/*
 * Turns a recognizer's raw output bytes into parsed lines. feed() splits each chunk at newlines
 * and keeps an unfinished tail in m_partial across calls. Each complete line goes to parseLine().
 * A line whose bytes would exceed kMaxLineBytes is dropped whole: m_skipping stays set until its
 * newline arrives.
 */
#include "Voice/RecognizerLineReader.h"

#include <QJsonDocument>
#include <QJsonObject>

std::vector<RecognizerLine> RecognizerLineReader::feed(QByteArrayView data)
{
    std::vector<RecognizerLine> lines;
    while (!data.isEmpty()) {
        const qsizetype end = data.indexOf('\n');
        const QByteArrayView piece = end < 0 ? data : data.first(end);
        // After a newline the rest of the chunk continues past it; with no newline the whole chunk
        // is consumed.
        data = end < 0 ? QByteArrayView() : data.sliced(end + 1);
        if (!m_skipping) {
            // Example: with 65,000 bytes buffered and a 1,000-byte piece, 66,000 exceeds 65,536,
            // so the buffer is cleared and the rest of that line is skipped.
            if (m_partial.size() + piece.size() > kMaxLineBytes) {
                m_partial.clear();
                m_skipping = true;
            } else {
                m_partial.append(piece);
            }
        }
        // No newline yet: the buffered bytes wait for the next feed() call.
        if (end < 0)
            break;
        if (!m_skipping) {
            if (std::optional<RecognizerLine> line = parseLine(m_partial))
                lines.push_back(std::move(*line));
        }
        m_partial.clear();
        // A newline ends any skipped line, so the next line starts fresh.
        m_skipping = false;
    }
    return lines;
}

std::optional<RecognizerLine> RecognizerLineReader::parseLine(QByteArrayView line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A string "error" wins over "text" when both are present; a missing or non-bool "final" reads
    // as false.
    if (object.value(QLatin1String("error")).isString())
        return RecognizerLine{RecognizerLine::Kind::Error, object.value(QLatin1String("error")).toString(), false};
    if (object.value(QLatin1String("text")).isString())
        return RecognizerLine{RecognizerLine::Kind::Result, object.value(QLatin1String("text")).toString(),
                              object.value(QLatin1String("final")).toBool(false)};
    return std::nullopt;
}
