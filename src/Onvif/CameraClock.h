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
// The camera's clock as read across one round trip.
struct Measure {
    qint64 offsetSeconds = 0;  // camera minus ours
    // How far that may be off: half the round trip, the camera's whole seconds and the
    // rounding to them.
    qint64 errorMs = 1000;

    // From the camera's answer and our UTC times when asking and when answered.
    static Measure between(const QDateTime& asked, const QDateTime& cameraTime, const QDateTime& answered);
    // From the time a camera stamps on an answer as it sends it (a held pull's answer goes
    // out at the end of the wait), taken at our receive time; the stamp may stand anywhere
    // in the trip, so the whole round trip is the error, beside the camera's seconds.
    static Measure stampedAt(const QDateTime& asked, const QDateTime& cameraTime, const QDateTime& answered);
};

struct Reading {
    qint64 offsetSeconds = 0;    // camera minus ours
    qint64 errorMs = 1000;       // as in Measure
    bool stale = false;          // to be read again before the next signed request
    bool readOnRefusal = false;  // read again after a refusal, and nothing taken since
};

std::optional<Reading> reading(const QUrl& serviceURL);
// Logs the offset when it is large and not the one known before.
void record(const QUrl& serviceURL, const Measure& measure);
// A reading taken because the camera refused a token made with signedWith. True when the
// clock moved since by more than the two readings' errors (the refusal is explained): the
// move is logged.
bool recordAfterRefusal(const QUrl& serviceURL, const Reading& signedWith, const Measure& measure);
// The camera refused a token: its clock is read again before the next request, unless
// that was done already and it refused again (then it is the password, not the clock).
void refused(const QUrl& serviceURL);
// The camera took a token.
void accepted(const QUrl& serviceURL);

// A time the camera gave, on our clock by the offset known now; unchanged when none is
// known or it is within the reading's error.
QDateTime toOurTime(const QUrl& serviceURL, const QDateTime& cameraTime);
// A time from an answer that carried the camera's own time (answer: that time's measure),
// placed by that answer: a clock moved since the last reading leaves the reading wrong
// until a refusal has it read again. The reading stands while the answer agrees with it
// within both errors, so times are placed alike while the clock stays; without an answer's
// measure, as above.
QDateTime toOurTime(const QUrl& serviceURL, const QDateTime& cameraTime, const std::optional<Measure>& answer);

// "摄像头时钟与本机相差 N 小时" (minutes below an hour) for a large offset; empty otherwise.
QString offsetNotice(qint64 offsetSeconds);
QString noticeFor(const QUrl& serviceURL);

// The device service every ONVIF camera answers at, on the same scheme, host and port.
QUrl deviceServiceOf(const QUrl& serviceURL);

// The UTC time of a GetSystemDateAndTime answer, or none.
std::optional<QDateTime> readSystemDateAndTime(const MiniXML::Element& root);

}  // namespace CameraClock
