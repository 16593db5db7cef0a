#pragma once

#include <QString>

// What the user reads when a clip cannot be played: the cause in plain words. FFmpeg's
// own text goes to the log beside it, never to the screen.
namespace ClipFailure {

QString damaged();     // the file ends early or its data makes no sense
QString notVideo();    // a readable file without a video stream
QString unreadable();  // the file cannot be opened or read at all

// The user's text for a libav error code from opening or reading a clip.
QString forAvError(int code);
// libav's own English text for the code, for the log.
QString avErrorText(int code);

}  // namespace ClipFailure
