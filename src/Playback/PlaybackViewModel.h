#pragma once

#include "Playback/ClipPlayer.h"
#include "Playback/RecordingClip.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Plays one recording clip at a time and publishes what a transport bar needs: the
// clip, position, length, readiness, playing state, speed and a failure text.
// Each screen owns its own. GUI thread only.
class PlaybackViewModel : public QObject {
    Q_OBJECT

public:
    static constexpr double kScrubTolerance = 0.3;
    static constexpr double kExactTolerance = 0.05;

    // Plays through the program's own libav path.
    explicit PlaybackViewModel(QObject* parent = nullptr);
    // Plays through `player` (taken over).
    explicit PlaybackViewModel(std::unique_ptr<ClipPlayer> player, QObject* parent = nullptr);
    ~PlaybackViewModel() override;

    const std::optional<RecordingClip>& current() const { return m_current; }
    bool isPlaying() const { return m_isPlaying; }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    bool ready() const { return m_ready; }
    const std::optional<QString>& errorText() const { return m_errorText; }
    float rate() const { return m_rate; }
    bool isScrubbing() const { return m_isScrubbing; }
    void setScrubbing(bool scrubbing);

    // Position as a fraction of the length, 0...1; 0 while the length is unknown.
    double progress() const;
    QString durationText() const;
    // "0:05", "59:59", "1:00:00"; "--:--" for negative or non-finite seconds.
    static QString timeText(double seconds);

    ClipPlayer* player() const { return m_player.get(); }
    std::function<void()> onEnded;

    // Shows `clip` from `offset` seconds; plays when `autoplay`. The clip already
    // installed is only sought (and played when asked).
    void load(const RecordingClip& clip, double offset, bool autoplay);
    void seek(double seconds);
    void play();
    void toggle();
    void setRate(float rate);
    void stop();

signals:
    void currentChanged();
    void isPlayingChanged(bool playing);
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void readyChanged(bool ready);
    void errorTextChanged();
    void rateChanged(float rate);
    void isScrubbingChanged(bool scrubbing);

private:
    void setPlaying(bool playing);
    void setPosition(double seconds);
    void setDuration(double seconds);
    void setReady(bool ready);
    void setErrorText(const std::optional<QString>& text);
    void teardownItem();
    void periodicReport(double seconds);
    void itemStatus(ClipPlayer::Status status, double length, const QString& error, const QString& detail);
    void itemEnded();

    std::unique_ptr<ClipPlayer> m_player;
    std::optional<RecordingClip> m_current;
    bool m_isPlaying = false;
    double m_position = 0;
    double m_duration = 0;
    bool m_ready = false;
    std::optional<QString> m_errorText;
    float m_rate = 1.0f;
    bool m_isScrubbing = false;
    std::optional<QString> m_loadedPath;

    // The installed item of the last new-clip load; a teardown ends its reports.
    struct Item {
        RecordingClip clip;
        double offset = 0;
        bool autoplay = false;
    };
    std::optional<Item> m_item;
};
