#pragma once

#include <QString>

struct AVDictionary;
struct AVFormatContext;

// Opens an input with libavformat's MOV/MP4 demuxer: url, or the I/O already set on a
// context the caller allocated. A damaged header cannot make libav ask for more than
// kMaxAllocationBytes at once. libav's status: 0 or more when *format is open.
int openMp4Input(AVFormatContext** format, const char* url, AVDictionary** options);

// openLocalClip's status for a path that is no regular file: libavformat opens blocking,
// and a FIFO put in a clip's place would hold the opening thread.
extern const int kClipNotARegularFile;

// A local MP4 file through the file protocol only, and only a regular file.
int openLocalClip(AVFormatContext** format, const QString& path);
