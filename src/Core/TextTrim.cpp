/*
 * Trims spaces and tabs by index, and cuts texts at a character limit without splitting a
 * surrogate pair.
 */
#include "Core/TextTrim.h"

QString trimSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString capText(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // If the last kept unit starts a pair, one fewer is kept: with limit 3 and a high surrogate as
    // the third unit, two units remain.
    if (limit > 0 && text[limit - 1].isHighSurrogate())
        --limit;
    return text.left(limit);
}

QString capRecordText(const QString& text)
{
    return capText(text, kMaxRecordTextChars);
}
