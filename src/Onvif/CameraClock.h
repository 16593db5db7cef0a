#pragma once

#include "Onvif/MiniXML.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// How far each camera's clock is from ours. A camera checks a WS-Security token's creation
// time against its own clock, so one that is hours off refuses every token made with ours;
// tokens are made with the camera's time instead. Kept per camera (scheme, host and port)
// for the process; any thread.
namespace CameraClock {

// From here on the camera's clock is far enough off for the user to know (its own recordings
// and picture overlay are as far off).
constexpr qint64 kLargeOffsetSeconds = 300;
// A reading is whole seconds taken across a round trip: offsets and moves this small are
// within its error.
constexpr qint64 kReadingErrorSeconds = 2;

struct Reading {
    qint64 offsetSeconds = 0;    // camera minus ours
    bool stale = false;          // to be read again before the next signed request
    bool readOnRefusal = false;  // read again after a refusal, and nothing taken since
};

std::optional<Reading> reading(const QUrl& serviceURL);
// Logs the offset when it is large and not the one known before.
void record(const QUrl& serviceURL, qint64 offsetSeconds);
// A reading taken because the camera refused a token made with signedWithSeconds. True
// when the clock moved since (the refusal is explained): the move is logged.
bool recordAfterRefusal(const QUrl& serviceURL, qint64 signedWithSeconds, qint64 offsetSeconds);
// The camera refused a token: its clock is read again before the next request, unless
// that was done already and it refused again (then it is the password, not the clock).
void refused(const QUrl& serviceURL);
// The camera took a token.
void accepted(const QUrl& serviceURL);

// A time the camera gave, on our clock by the offset known now; unchanged when none is
// known or it is within a reading's error.
QDateTime toOurTime(const QUrl& serviceURL, const QDateTime& cameraTime);

// "摄像头时钟与本机相差 N 小时" (minutes below an hour) for a large offset; empty otherwise.
QString offsetNotice(qint64 offsetSeconds);
QString noticeFor(const QUrl& serviceURL);

// The device service every ONVIF camera answers at, on the same scheme, host and port.
QUrl deviceServiceOf(const QUrl& serviceURL);

// The UTC time of a GetSystemDateAndTime answer, or none.
std::optional<QDateTime> readSystemDateAndTime(const MiniXML::Element& root);

}  // namespace CameraClock
