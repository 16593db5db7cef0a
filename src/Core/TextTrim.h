#pragma once

#include <QString>

// Removes spaces and tabs from both ends; unlike QString::trimmed(), line breaks
// and other white space stay, as addresses typed or stored by users expect.
QString trimSpacesAndTabs(const QString& text);

// The longest name, address or other single text a record read from a data file may
// hold: far beyond any camera's, short enough that no view pays for drawing it. A record
// with a longer one is no record the program wrote.
inline constexpr qsizetype kMaxRecordTextChars = 1024;

// The longest model-written text (a summary, a brief section, a search answer) a peer's
// answer may bring to the screen: pages of prose, far below what stalls a label.
inline constexpr qsizetype kMaxProseTextChars = 16 * 1024;

// text cut to at most limit characters, never between the halves of a surrogate pair.
QString capText(const QString& text, qsizetype limit);

// text cut to kMaxRecordTextChars, for texts a peer sends that end up in a record.
QString capRecordText(const QString& text);
