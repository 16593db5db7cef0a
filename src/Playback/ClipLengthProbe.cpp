/*
 * Reads a clip's length. probeClipLength opens the file through openLocalClip, asks clipLengthOf
 * and closes it again. clipLengthOf uses the header's duration and reads stream info only when the
 * header has none.
 */
#include "Playback/ClipLengthProbe.h"

#include "Playback/ClipInput.h"

#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
}

std::optional<double> probeClipLength(const QString& path)
{
    AVFormatContext* context = nullptr;
    if (openLocalClip(&context, path) < 0)
        return std::nullopt;
    const std::optional<double> seconds = clipLengthOf(context);
    avformat_close_input(&context);
    return seconds;
}

std::optional<double> clipLengthOf(AVFormatContext* context)
{
    double seconds = 0;
    if (context->duration > 0 && context->duration != AV_NOPTS_VALUE) {
        seconds = double(context->duration) / AV_TIME_BASE;
    } else if (avformat_find_stream_info(context, nullptr) >= 0 && context->duration > 0 &&
               context->duration != AV_NOPTS_VALUE) {
        seconds = double(context->duration) / AV_TIME_BASE;
    }
    // Zero, negative, infinite and NaN lengths all give nothing.
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::nullopt;
    return seconds;
}
