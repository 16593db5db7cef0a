#include "Playback/ClipInput.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

int openLocalClip(AVFormatContext** format, const QString& path)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray url = "file:" + QFile::encodeName(path);
    const int status = avformat_open_input(format, url.constData(), av_find_input_format("mp4"), &options);
    av_dict_free(&options);
    return status;
}
