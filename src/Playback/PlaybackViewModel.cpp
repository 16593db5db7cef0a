/*
 * Bridges a ClipPlayer to the state a transport bar shows. load installs a clip with setSource and
 * records it as the Item; the player's statusChanged, timeReported and playedToEnd come back to
 * itemStatus, periodicReport and itemEnded, and the first and last act only while an Item is set.
 * Every published value goes through a setter that emits only when the value changes. m_rate is
 * the chosen speed, kept apart from the player's rate, which is 0 while paused and set to m_rate
 * on play.
 */
#include "Playback/PlaybackViewModel.h"

#include "Log/LogCenter.h"
#include "Playback/LibavClipPlayer.h"

#include <cmath>

PlaybackViewModel::PlaybackViewModel(QObject* parent)
    : PlaybackViewModel(std::make_unique<LibavClipPlayer>(), parent)
{
}

PlaybackViewModel::PlaybackViewModel(std::unique_ptr<ClipPlayer> player, QObject* parent)
    : QObject(parent)
    , m_player(std::move(player))
{
    // Start paused whatever rate the player begins with.
    m_player->setRate(0);
    connect(m_player.get(), &ClipPlayer::timeReported, this, &PlaybackViewModel::periodicReport);
    connect(m_player.get(), &ClipPlayer::statusChanged, this, &PlaybackViewModel::itemStatus);
    connect(m_player.get(), &ClipPlayer::playedToEnd, this, &PlaybackViewModel::itemEnded);
}

PlaybackViewModel::~PlaybackViewModel()
{
    // Members are destroyed before the QObject base, so without this a signal sent while the
    // player is destroyed could still reach this object's slots.
    disconnect(m_player.get(), nullptr, this, nullptr);
}

void PlaybackViewModel::setScrubbing(bool scrubbing)
{
    if (m_isScrubbing == scrubbing)
        return;
    m_isScrubbing = scrubbing;
    emit isScrubbingChanged(scrubbing);
}

double PlaybackViewModel::progress() const
{
    // The negated test also treats a NaN length as unknown, since any comparison with NaN is
    // false.
    if (!(m_duration > 0.000001))
        return 0;
    return std::clamp(m_position / m_duration, 0.0, 1.0);
}

QString PlaybackViewModel::durationText() const
{
    return m_duration > 0 ? timeText(m_duration) : QStringLiteral("--:--");
}

QString PlaybackViewModel::timeText(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("--:--");
    // Clamped before the cast so a huge value cannot overflow; 3725.9 truncates to 3725 and prints
    // "1:02:05".
    const auto whole = static_cast<long long>(std::min(std::floor(seconds), 9.0e15));
    if (whole < 3600)
        return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
    return QString::asprintf("%lld:%02lld:%02lld", whole / 3600, (whole % 3600) / 60, whole % 60);
}

void PlaybackViewModel::load(const RecordingClip& clip, double offset, bool autoplay)
{
    // Same file already installed: no reload, only the clip record is refreshed (it may now carry
    // a length), the length filled in if still unknown, and the offset sought.
    if (m_loadedPath && *m_loadedPath == clip.id) {
        m_current = clip;
        emit currentChanged();
        if (clip.duration && !(m_duration > 0))
            setDuration(*clip.duration);
        seek(offset);
        if (autoplay)
            play();
        return;
    }

    // Clears the Item and pauses, so a ready or failed report arriving before the new Item is set
    // is ignored.
    teardownItem();
    m_current = clip;
    m_loadedPath = clip.id;
    emit currentChanged();
    // The length first: a position shown against the previous clip's length would be wrong.
    setDuration(clip.duration.value_or(0));
    // A NaN or negative offset shows as 0; the position is set now, before the file is ready.
    setPosition(std::isnan(offset) || offset < 0 ? 0 : offset);
    setReady(false);
    setErrorText(std::nullopt);
    // The offset and autoplay are kept to be applied when the player reports readyToPlay.
    m_item = Item{clip, offset, autoplay};
    m_player->setSource(clip.id);
    // The player starts moving now, but isPlaying turns true only through play() once the clip is
    // ready.
    if (autoplay)
        m_player->setRate(m_rate);
}

void PlaybackViewModel::seek(double seconds)
{
    if (!m_player->hasSource())
        return;
    double target = seconds;
    // Clamped to a known length first, then NaN or negative becomes 0: asking 120 on a 90 s clip
    // seeks to 90.
    if (m_duration > 0)
        target = std::min(target, m_duration);
    if (std::isnan(target) || target < 0)
        target = 0;
    setPosition(target);
    m_player->seek(target, m_isScrubbing ? kScrubTolerance : kExactTolerance);
}

void PlaybackViewModel::play()
{
    // Allowed when the clip is ready or a source is installed at all.
    if (!m_ready && !m_player->hasSource())
        return;
    m_player->setRate(m_rate);
    setPlaying(true);
}

void PlaybackViewModel::toggle()
{
    if (m_isPlaying) {
        // Pausing sets only the player's rate to 0; m_rate keeps the chosen speed for the next
        // play.
        m_player->setRate(0);
        setPlaying(false);
    } else {
        play();
    }
}

void PlaybackViewModel::setRate(float rate)
{
    if (m_rate != rate) {
        m_rate = rate;
        emit rateChanged(rate);
    }
    // While paused the new speed is only remembered, so changing it does not start playback.
    if (m_isPlaying)
        m_player->setRate(rate);
}

void PlaybackViewModel::stop()
{
    // Pause and drop the Item before clearing the source, then reset every published value.
    m_player->setRate(0);
    setPlaying(false);
    teardownItem();
    m_player->setSource({});
    m_current.reset();
    m_loadedPath.reset();
    emit currentChanged();
    setReady(false);
    setPosition(0);
    setDuration(0);
}

void PlaybackViewModel::teardownItem()
{
    m_item.reset();
    m_player->setRate(0);
}

void PlaybackViewModel::periodicReport(double seconds)
{
    // While scrubbing the position follows the seeks, so the player's reports are ignored and the
    // thumb does not jump back; the playing state still follows the player's rate.
    if (!m_isScrubbing) {
        if (!std::isfinite(seconds) || seconds < 0)
            seconds = 0;
        setPosition(seconds);
    }
    setPlaying(m_player->rate() > 0);
}

void PlaybackViewModel::itemStatus(ClipPlayer::Status status, double length, const QString& error,
                                   const QString& detail)
{
    // No Item means the clip was torn down or stopped: its late status reports are ignored.
    if (!m_item)
        return;
    const Item item = *m_item;
    if (status == ClipPlayer::Status::readyToPlay) {
        // Only a finite positive length replaces the one taken from the clip record.
        if (std::isfinite(length) && length > 0)
            setDuration(length);
        setReady(true);
        // An offset of 0 needs no seek since the player opens at the start.
        if (item.offset > 0)
            seek(item.offset);
        if (item.autoplay)
            play();
    } else if (status == ClipPlayer::Status::failed) {
        const QString text = error.isEmpty() ? QStringLiteral("无法播放该片段") : error;
        // Nothing plays: the transport must not keep showing pause.
        m_player->setRate(0);
        setPlaying(false);
        setErrorText(text);
        setReady(false);
        // The log line names the file and appends the detail in parentheses when there is one.
        QString line = QStringLiteral("片段加载失败（") + item.clip.fileName() + QStringLiteral("）：") + text;
        if (!detail.isEmpty())
            line += QStringLiteral("（") + detail + QStringLiteral("）");
        LogCenter::shared().warn(QStringLiteral("回放"), line);
    }
}

void PlaybackViewModel::itemEnded()
{
    if (!m_item)
        return;
    // Shown as paused before onEnded runs, so a handler that loads the next clip sees a stopped
    // transport.
    setPlaying(false);
    if (onEnded)
        onEnded();
}

void PlaybackViewModel::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged(playing);
}

void PlaybackViewModel::setPosition(double seconds)
{
    if (m_position == seconds)
        return;
    m_position = seconds;
    emit positionChanged(seconds);
}

void PlaybackViewModel::setDuration(double seconds)
{
    if (m_duration == seconds)
        return;
    m_duration = seconds;
    emit durationChanged(seconds);
}

void PlaybackViewModel::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    emit readyChanged(ready);
}

void PlaybackViewModel::setErrorText(const std::optional<QString>& text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    emit errorTextChanged();
}
