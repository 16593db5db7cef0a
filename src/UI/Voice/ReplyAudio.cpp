/*
 * Each play call creates a Playback parented to the context. It checks the file and the audio
 * outputs, starts a QMediaPlayer, then waits for end of media, an error or the five-minute limit,
 * whichever comes first. fail logs and then calls finish, and finish is guarded by m_finished, so
 * done runs at most once. If the context is destroyed first, its child Playback and pending timers
 * go with it, and done is not called.
 */
#include "UI/Voice/ReplyAudio.h"

#include "Log/LogCenter.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

namespace {

const QString kCategory = QStringLiteral("语音唤醒");
// A player that never reports an end must not keep the microphone paused for good.
constexpr std::chrono::minutes kPlaybackLimit{5};

// One playback: owns the player while it plays, reports once, then deletes itself.
class Playback : public QObject {
public:
    Playback(QObject* context, std::function<void()> done)
        : QObject(context)
        , m_done(std::move(done))
    {
    }

    void start(const QString& path)
    {
        // A missing or empty file fails before any player exists, so finish runs with m_player
        // still null.
        if (QFileInfo(path).size() <= 0)
            return fail(QStringLiteral("TTS 音频无法加载"));
        if (QMediaDevices::audioOutputs().isEmpty())
            return fail(QStringLiteral("TTS 播放失败：没有可用的音频输出设备"));
        m_output = new QAudioOutput(this);
        m_player = new QMediaPlayer(this);
        m_player->setAudioOutput(m_output);
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia)
                finish();
            else if (status == QMediaPlayer::InvalidMedia)
                fail(QStringLiteral("TTS 音频无法加载"));
        });
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
            if (error == QMediaPlayer::FormatError)
                fail(QStringLiteral("TTS 音频无法加载"));
            else
                fail(QStringLiteral("TTS 播放失败：") + text);
        });
        // The limit timer has this as context, so it is dropped once the playback is deleted.
        QTimer::singleShot(kPlaybackLimit, this, [this] { fail(QStringLiteral("TTS 播放失败：播放超时")); });
        m_player->setSource(QUrl::fromLocalFile(path));
        m_player->play();
    }

private:
    void fail(const QString& line)
    {
        if (m_finished)
            return;
        LogCenter::shared().warn(kCategory, line);
        finish();
    }

    void finish()
    {
        if (m_finished)
            return;
        // The flag is set before stop() because stop may emit status signals synchronously, and
        // the guard makes any re-entrant fail or finish return early.
        m_finished = true;
        if (m_player)
            m_player->stop();
        // The player may still be inside its own signal; let it unwind first.
        QTimer::singleShot(0, this, [this] {
            // done is moved out first so it runs from a local copy; deleteLater only deletes after
            // control returns to the event loop.
            const std::function<void()> done = std::move(m_done);
            deleteLater();
            done();
        });
    }

    std::function<void()> m_done;
    QAudioOutput* m_output = nullptr;
    QMediaPlayer* m_player = nullptr;
    bool m_finished = false;
};

}  // namespace

namespace ReplyAudio {

void play(const QString& path, QObject* context, std::function<void()> done)
{
    (new Playback(context, std::move(done)))->start(path);
}

}  // namespace ReplyAudio
