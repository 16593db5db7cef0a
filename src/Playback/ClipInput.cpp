#include "Playback/ClipInput.h"

#include "Core/GuardedFileRead.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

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

constexpr qsizetype kBoxHeaderBytes = 8;

// The first bytes of path, read without blocking; empty when it cannot be read.
QByteArray readHead(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray head(kBoxHeaderBytes, '\0');
    ssize_t got = -1;
    do {
        got = ::read(fd, head.data(), size_t(head.size()));
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    head.truncate(got > 0 ? qsizetype(got) : 0);
    return head;
}

// libav's status for a file that was there but could not be read: no reason to look at it.
bool isReadFailure(int status)
{
    return status == AVERROR(ENOENT) || status == AVERROR(EACCES) || status == AVERROR(EPERM) ||
           status == AVERROR(EIO) || status == AVERROR(EISDIR);
}

}  // namespace

const int kClipNotARegularFile = FFERRTAG('N', 'R', 'E', 'G');
const int kClipNotMp4 = FFERRTAG('N', 'M', 'P', '4');

int openMp4Input(AVFormatContext** format, const char* url, AVDictionary** options)
{
    static std::once_flag capped;
    std::call_once(capped, [] { av_max_alloc(kMaxAllocationBytes); });
    return avformat_open_input(format, url, av_find_input_format("mp4"), options);
}

int openLocalClip(AVFormatContext** format, const QString& path)
{
    switch (checkFileGuarded(path).outcome) {
    case GuardedFileRead::Outcome::Read: break;
    case GuardedFileRead::Outcome::Missing: return AVERROR(ENOENT);
    case GuardedFileRead::Outcome::Link:  // not refused here: links are followed
    case GuardedFileRead::Outcome::NotRegular: return kClipNotARegularFile;
    case GuardedFileRead::Outcome::NotReadable: return AVERROR(EACCES);
    case GuardedFileRead::Outcome::TooLarge:
    case GuardedFileRead::Outcome::Failed: return AVERROR(EIO);
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray url = "file:" + QFile::encodeName(path);
    const int status = openMp4Input(format, url.constData(), &options);
    av_dict_free(&options);
    // Only a refused file is looked at: whatever the demuxer opens stays a clip.
    if (status < 0 && !isReadFailure(status) && !beginsLikeMp4(readHead(path)))
        return kClipNotMp4;
    return status;
}

bool beginsLikeMp4(QByteArrayView head)
{
    if (head.size() < kBoxHeaderBytes)
        return true;
    static constexpr std::array<const char*, 14> kLeadingBoxes = {
        "ftyp", "styp", "moov", "mdat", "free", "skip", "wide", "pnot", "uuid", "sidx", "moof", "junk", "pdin", "meta",
    };
    const QByteArrayView type = head.sliced(4, 4);
    const bool known = std::any_of(kLeadingBoxes.begin(), kLeadingBoxes.end(),
                                   [&](const char* box) { return type == QByteArrayView(box, 4); });
    const quint32 size = qFromBigEndian<quint32>(head.data());
    // 0: the box runs to the end of the file; 1: a 64-bit size follows.
    return known && (size == 0 || size == 1 || size >= kBoxHeaderBytes);
}
