#pragma once

#include <QString>

#include <optional>

// The length of an MP4 clip in seconds, read with libavformat's MOV/MP4 demuxer from
// a local file only: the header's duration when it has one, else the streams' (a
// fragmented file). Nothing for a file that does not open or whose length is not a
// positive, finite number. Any thread.
std::optional<double> probeClipLength(const QString& path);

struct AVFormatContext;
// The same reading of an input already open (which it may probe further).
std::optional<double> clipLengthOf(AVFormatContext* context);
