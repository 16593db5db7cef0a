#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace Http {
struct Answer;
}

// Speaks an answer: shows it in the voice status line, asks the voice backend's "/tts"
// for MP3 audio, plays it from a private temporary file (removed afterwards), then lets
// the voice session resume its microphone. Every reply runs on its own; failures are
// logged under "语音唤醒" and still end in the resume step. GUI thread.
class SpokenReply : public QObject {
    Q_OBJECT

public:
    using Player = std::function<void(const QString& path, QObject* context, std::function<void()> done)>;

    struct Options {
        std::function<std::optional<QString>(const QString& name)> environment;  // null = the process's
        QString temporaryFolder;  // empty = the system's temporary folder
        Player player;            // null = ReplyAudio::play
        double timeScale = 1.0;   // scales the request's deadline
    };

    static constexpr int kTimeoutMs = 20000;  // for the whole request, however the backend drips
    static constexpr qint64 kMaxAudioBytes = 32 * 1024 * 1024;
    static inline const QString kDefaultBase = QStringLiteral("http://127.0.0.1:9091");

    explicit SpokenReply(QObject* parent = nullptr);
    SpokenReply(Options options, QObject* parent = nullptr);
    ~SpokenReply() override;

    void reply(const QString& text);

    // base + "/tts" as plain text (a base ending in "/" gives "//tts"); none unless it is
    // an absolute http or https address.
    static std::optional<QUrl> speechAddress(const std::optional<QString>& base);

signals:
    // One reply has reached its end step (the microphone was asked to resume).
    void finished();

private:
    void received(Http::Answer answer);
    void playReply(const QString& path);
    void finishReply();

    Options m_options;
    QSet<QString> m_playing;  // reply files to remove, also when the window goes first
};
