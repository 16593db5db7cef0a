/*
 * Runs arbitrary bytes through the transcript record reader and, decoded as UTF-8, through the
 * text reader; surviving the calls is the check.
 */
#include "Playback/TranscriptFile.h"
#include "Playback/TranscriptLine.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (auto line = readTranscriptRecord(bytes))
        (void)line->clockText();
    (void)readTranscriptText(QString::fromUtf8(bytes));
    return 0;
}
