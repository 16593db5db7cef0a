#pragma once

#include "Playback/RecordingClip.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Pure rules for finding recordings: camera-name matching,
// locating a moment among a day's clips and hitting a moment on the day timeline.
namespace PlaybackSeekMath {

// A length counted for a clip whose length is unknown when a moment is located.
inline constexpr double kUnknownLocateLength = 15.0;

// An equal folder name wins; else the first that contains the name or is contained in it.
// An empty name matches nothing.
std::optional<QString> matchCamera(const QStringList& folders, const QString& asked);

struct Located {
    RecordingClip clip;
    double offset = 0;
    double gap = 0;  // seconds to the nearest start when no clip holds the moment; 0 when one does
    bool inside = false;
};

// The first clip whose span (start − 1 s … start + length) holds the moment, at the
// moment's offset; else the clip starting nearest (the earlier on a tie) at offset 0.
// Empty clips (a container header and nothing to play) are passed over.
std::optional<Located> locate(const QList<RecordingClip>& clips, const QDateTime& moment);

// "30 秒", "10 分钟": the gap in the notice of a moment without recording.
QString gapText(double seconds);
// The same up to an hour; from there on "2 小时", "30 小时 55 分钟".
QString gapTextWithHours(double seconds);

// The day timeline's hit: the first clip with start ≤ moment ≤ start + length (an
// unknown length holds only its start), else the nearest start at offset 0.
std::optional<std::pair<RecordingClip, double>> hitTest(const QList<RecordingClip>& clips, const QDateTime& moment);

// The clip starting last at or before the moment, if any; empty clips are passed over.
std::optional<RecordingClip> lastStartingBefore(const QList<RecordingClip>& clips, const QDateTime& moment);

}  // namespace PlaybackSeekMath
