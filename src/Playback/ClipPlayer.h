#pragma once

#include <QObject>
#include <QString>

class FrameSlot;

// The media player under the playback model: one file at a time, a rate that runs or
// stops it (it pauses on the last picture at the end), seeks with a tolerance, and
// reports of its time. GUI thread only; its signals arrive on the GUI thread.
class ClipPlayer : public QObject {
    Q_OBJECT

public:
    enum class Status { unknown, readyToPlay, failed };

    using QObject::QObject;

    // Where the pictures go; owned by the player.
    virtual FrameSlot* frameSlot() const = 0;
    // Installs a file (status unknown until it reports) or, with an empty path, none.
    // Neither times nor pictures of an earlier file arrive after the call.
    virtual void setSource(const QString& path) = 0;
    virtual bool hasSource() const = 0;
    // A rate above 0 plays at that speed as soon as the file can play; 0 pauses.
    virtual void setRate(float rate) = 0;
    virtual float rate() const = 0;
    virtual void seek(double seconds, double tolerance) = 0;

signals:
    // For the installed file only: ready (with its length, 0 when unknown) or failed
    // (`error` for the user, `detail` the decoder's own words for the log).
    void statusChanged(ClipPlayer::Status status, double duration, const QString& error, const QString& detail);
    // Every 0.1 s of playback, and when playback starts, stops or jumps; only times
    // taken after the newest seek (or the installation) are reported.
    void timeReported(double seconds);
    // The installed file played to its end; the player has paused there.
    void playedToEnd();
};
