#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

// One line of a recognizer command's output: {"text": …, "final": …} or {"error": …}.
struct RecognizerLine {
    enum class Kind { Result, Error };
    Kind kind = Kind::Result;
    QString text;  // the recognized text, or the error's description
    bool isFinal = false;

    friend bool operator==(const RecognizerLine&, const RecognizerLine&) = default;
};

// Splits a recognizer's output into JSON lines. A line longer than kMaxLineBytes, a line
// that is not a JSON object and an object without a text "text" or "error" are ignored.
class RecognizerLineReader {
public:
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;

    std::vector<RecognizerLine> feed(QByteArrayView data);
    static std::optional<RecognizerLine> parseLine(QByteArrayView line);

private:
    QByteArray m_partial;
    bool m_skipping = false;  // inside an overlong line, until its end
};
