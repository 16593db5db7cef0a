/*
 * Reads arbitrary bytes as a clip file name: finding its start time with a fallback must always
 * give a valid time, and the file name check must not crash.
 */
#include "Playback/RecordingFileName.h"
#include "Playback/RecordingScan.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // The epoch is a valid time, so the start can only be invalid if the parser itself produced an
    // invalid one.
    const QDateTime fallback = QDateTime::fromSecsSinceEpoch(0);
    const ClipNameStart start = parseClipStart(name, fallback);
    if (!start.start.isValid())
        __builtin_trap();
    (void)isClipFileName(name);
    return 0;
}
