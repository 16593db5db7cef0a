#include "Playback/ClipLengthProbe.h"

#include "Core/GuardedFileRead.h"

#include <QFile>

#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

std::optional<double> probeClipLength(const QString& path)
{
    // libavformat opens blocking: a FIFO put in a clip's place would hold the probe thread.
    if (!isRegularFile(path))
        return std::nullopt;
    const AVInputFormat* mp4 = av_find_input_format("mp4");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* context = nullptr;
    const QByteArray url = "file:" + QFile::encodeName(path);
    const int opened = avformat_open_input(&context, url.constData(), mp4, &options);
    av_dict_free(&options);
    if (opened < 0)
        return std::nullopt;

    double seconds = 0;
    if (context->duration > 0 && context->duration != AV_NOPTS_VALUE) {
        seconds = double(context->duration) / AV_TIME_BASE;
    } else if (avformat_find_stream_info(context, nullptr) >= 0 && context->duration > 0 &&
               context->duration != AV_NOPTS_VALUE) {
        seconds = double(context->duration) / AV_TIME_BASE;
    }
    avformat_close_input(&context);
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::nullopt;
    return seconds;
}
