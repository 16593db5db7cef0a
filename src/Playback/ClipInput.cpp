#include "Playback/ClipInput.h"

#include "Core/GuardedFileRead.h"

#include <QFile>

#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace {

// A fragment's run of a few bytes may claim billions of samples, and the demuxer grows
// its index to match: gigabytes for a file of a few kilobytes. The index of a day-long
// clip at 30 pictures a second, and a decoded 8K picture, each fit well below this.
constexpr size_t kMaxAllocationBytes = 256u * 1024 * 1024;

}  // namespace

const int kClipNotARegularFile = FFERRTAG('N', 'R', 'E', 'G');

int openMp4Input(AVFormatContext** format, const char* url, AVDictionary** options)
{
    static std::once_flag capped;
    std::call_once(capped, [] { av_max_alloc(kMaxAllocationBytes); });
    return avformat_open_input(format, url, av_find_input_format("mp4"), options);
}

int openLocalClip(AVFormatContext** format, const QString& path)
{
    if (!isRegularFile(path))
        return kClipNotARegularFile;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray url = "file:" + QFile::encodeName(path);
    const int status = openMp4Input(format, url.constData(), &options);
    av_dict_free(&options);
    return status;
}
