/*
 * Maps a libav status from opening or reading a clip to one of three user messages, and to log
 * text. ClipInput's two custom codes are checked first because they are not errno values.
 */
#include "Playback/ClipFailure.h"

#include "Playback/ClipInput.h"

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

namespace ClipFailure {

QString damaged()
{
    return QStringLiteral("无法播放：文件已损坏或不完整");
}

QString notVideo()
{
    return QStringLiteral("无法播放：这不是视频文件");
}

QString unreadable()
{
    return QStringLiteral("无法播放：文件无法读取");
}

QString forAvError(int code)
{
    // These are tested with if rather than as cases because they are extern const ints, not
    // constant expressions.
    if (code == kClipNotARegularFile)
        return unreadable();
    if (code == kClipNotMp4)
        return notVideo();
    switch (code) {
    case AVERROR(ENOENT):
    case AVERROR(EACCES):
    case AVERROR(EPERM):
    case AVERROR(EIO):
    case AVERROR(EISDIR):
        return unreadable();
    // Every other code counts as damaged, including EOF and invalid data.
    default:
        return damaged();
    }
}

QString avErrorText(int code)
{
    if (code == kClipNotARegularFile)
        return QStringLiteral("not a regular file");
    if (code == kClipNotMp4)
        return QStringLiteral("not an MP4 file");
    // The buffer is zeroed so it holds a terminated string even if av_strerror writes nothing.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

}  // namespace ClipFailure
