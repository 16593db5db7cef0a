#pragma once

#include <QByteArrayView>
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
// openLocalClip's status for a file the demuxer refused that does not begin as an MP4
// file at all (text, a picture): no recording, rather than a damaged one.
extern const int kClipNotMp4;

// A local MP4 file through the file protocol only, and only a regular file its owner may
// read (one that is not: AVERROR(EACCES); a missing one: AVERROR(ENOENT)).
int openLocalClip(AVFormatContext** format, const QString& path);

// Whether a file's first bytes may begin an MP4 or QuickTime file: a box of a kind such a
// file starts with. Fewer than a box header's 8 bytes tell nothing and count as a start.
bool beginsLikeMp4(QByteArrayView head);
