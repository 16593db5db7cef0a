#pragma once

#include <QString>

struct AVFormatContext;

// Opens a local MP4 file with libavformat's MOV/MP4 demuxer, the file protocol only.
// libav's status: 0 or more when *format is open.
int openLocalClip(AVFormatContext** format, const QString& path);
