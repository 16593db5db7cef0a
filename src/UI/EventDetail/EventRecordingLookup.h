#pragma once

#include "Analysis/AIEvent.h"
#include "Playback/RecordingClip.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;
class RecordingLibrary;

// Where the recording of an event's moment is: the clip to play and the offset into it,
// and the one notice the user reads when no clip holds the moment.
struct EventRecording {
    std::optional<RecordingClip> clip;
    double offset = 0;
    std::optional<QString> notice;
};

// Looks the event up in the library's current folders (no rescan). A clip still without a
// length would count as 15 s, so the one that may hold the moment is probed first, on a
// worker; a failed probe keeps the 15 s rule. Without an event there is neither clip nor
// notice. `done` runs at once when nothing needs measuring, else on the GUI thread once
// the probe has answered, and never after `context` is gone.
void lookUpEventRecording(RecordingLibrary& library, const AIEvent* event, QObject* context,
                          std::function<void(const EventRecording&)> done);
