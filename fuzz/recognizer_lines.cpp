// A recognizer's output over arbitrary bytes: the lines read do not depend on how the
// output was cut into reads.
#include "Voice/RecognizerLineReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArrayView output(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    RecognizerLineReader whole;
    const std::vector<RecognizerLine> once = whole.feed(output);

    // The first byte picks the size of the reads.
    const qsizetype step = data[0] % 64 + 1;
    RecognizerLineReader pieces;
    std::vector<RecognizerLine> cut;
    for (qsizetype at = 0; at < output.size(); at += step) {
        const std::vector<RecognizerLine> lines = pieces.feed(output.sliced(at, std::min(step, output.size() - at)));
        cut.insert(cut.end(), lines.begin(), lines.end());
    }
    if (cut != once)
        __builtin_trap();
    for (const RecognizerLine& line : once) {
        if (line.text.isNull() && line.kind == RecognizerLine::Kind::Error)
            __builtin_trap();
    }
    return 0;
}
