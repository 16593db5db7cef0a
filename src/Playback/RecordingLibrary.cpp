#include "Playback/RecordingLibrary.h"

RecordingLibrary::RecordingLibrary(QObject* parent)
    : QObject(parent)
{
    // Reading the recordings folder is not wired up yet: the library starts empty.
}
