#pragma once

#include <QDateTime>
#include <QStringView>

// Reads a clip's start from its file name, <yyyyMMdd>_<HHmmss>[_<ms>].<ext>, in the
// system's local time zone. Parsed by hand: a directory of thousands of clips is read
// at every scan.
struct ClipNameStart {
    QDateTime start;
    bool hasMillisecondSuffix = false;
};

// The start the name gives, else `fallback` (without millisecond suffix).
ClipNameStart parseClipStart(QStringView fileName, const QDateTime& fallback);
