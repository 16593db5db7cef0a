/*
 * Speaks one answer. reply posts the text to the backend's "/tts"; received writes a 200 body to a
 * newly created private file and hands it to the Player. Every path after the detector is
 * suspended ends in finishReply, which resumes it and emits finished on a later event-loop turn.
 * An address that is rejected returns before any suspend, so finished is not emitted. m_playing
 * keeps the files still in play so the destructor can remove them.
 */
#include "UI/Voice/SpokenReply.h"

#include "Voice/WakeWordDetector.h"
#include "Log/HttpExchange.h"
#include "Log/LogCenter.h"
#include "UI/Common/PrivateFile.h"
#include "UI/Voice/ReplyAudio.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cmath>

namespace {

const QString kCategory = QStringLiteral("语音唤醒");

// A fresh upper-case UUID per reply keeps concurrent replies in separate files; createExclusive
// fails rather than overwrite an existing one.
QString replyFileName()
{
    return QStringLiteral("vtl_tts_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
           + QStringLiteral(".mp3");
}

}  // namespace

SpokenReply::SpokenReply(QObject* parent)
    : SpokenReply(Options{}, parent)
{
}

SpokenReply::SpokenReply(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // Defaults are filled here so later code calls each option without checking for null.
    if (!m_options.environment) {
        // Separates an unset variable from one set to empty. An empty VTL_LLM_BASE yields "/tts",
        // which has no host and is rejected, instead of falling back to kDefaultBase.
        m_options.environment = [](const QString& name) -> std::optional<QString> {
            const QByteArray key = name.toLatin1();
            if (!qEnvironmentVariableIsSet(key.constData()))
                return std::nullopt;
            return qEnvironmentVariable(key.constData());
        };
    }
    if (m_options.temporaryFolder.isEmpty())
        m_options.temporaryFolder = QDir::tempPath();
    if (!m_options.player)
        m_options.player = ReplyAudio::play;
}

SpokenReply::~SpokenReply()
{
    for (const QString& path : std::as_const(m_playing))
        QFile::remove(path);
}

std::optional<QUrl> SpokenReply::speechAddress(const std::optional<QString>& base)
{
    const QUrl url(base.value_or(kDefaultBase) + QStringLiteral("/tts"), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

void SpokenReply::reply(const QString& text)
{
    WakeWordDetector::shared().setReply(text);
    const std::optional<QUrl> address = speechAddress(m_options.environment(QStringLiteral("VTL_LLM_BASE")));
    if (!address)
        return;
    // Suspended only once a request will actually go out; every path after this reaches
    // finishReply.
    WakeWordDetector::shared().suspend();

    Http::Request request;
    request.url = *address;
    request.method = QByteArrayLiteral("POST");
    request.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("text"), text}}).toJson(QJsonDocument::Compact);
    request.maxBodyBytes = kMaxAudioBytes;
    // The deadline scales with the time scale; 0.5 gives 10 000 ms.
    request.timeout = std::chrono::milliseconds(std::lround(kTimeoutMs * m_options.timeScale));
    request.maxRedirects = Http::kDefaultMaxRedirects;
    Http::send(std::move(request), this, [this](Http::Answer answer) { received(std::move(answer)); });
}

void SpokenReply::received(Http::Answer answer)
{
    LogCenter& log = LogCenter::shared();
    // An oversized body is reported first, whatever the status.
    if (answer.failure == Http::Failure::TooLarge) {
        log.warn(kCategory, QStringLiteral("后端 TTS 调用失败：音频超过 %1 字节").arg(kMaxAudioBytes));
        return finishReply();
    }
    // Decided by the status: any status but 200 is "not 200", whatever went wrong after
    // it; the transport's own words only for a failure without one, or a 200 whose body
    // was cut short.
    if (answer.status != 0 && answer.status != 200) {
        log.warn(kCategory, QStringLiteral("后端 TTS 调用失败：HTTP 非 200"));
        return finishReply();
    }
    if (answer.failure != Http::Failure::None) {
        log.warn(kCategory, QStringLiteral("后端 TTS 调用失败：") + answer.errorText);
        return finishReply();
    }
    // Reached only when the answer has no failure and its status is 200 or none.
    const QString path = QDir(m_options.temporaryFolder).filePath(replyFileName());
    if (const std::optional<QString> failure = PrivateFile::createExclusive(path, answer.body)) {
        log.warn(kCategory, QStringLiteral("TTS 音频写盘失败：") + *failure);
        return finishReply();
    }
    playReply(path);
}

void SpokenReply::playReply(const QString& path)
{
    m_playing.insert(path);
    // Once playback ends or fails, the file is removed and the reply finishes; files whose
    // playback is still running when this object is destroyed are removed by the destructor.
    m_options.player(path, this, [this, path] {
        m_playing.remove(path);
        QFile::remove(path);
        finishReply();
    });
}

void SpokenReply::finishReply()
{
    // Queued, so resume and finished come after the current call stack unwinds; this is the
    // context, so the call is dropped if this is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            WakeWordDetector::shared().resume();
            emit finished();
        },
        Qt::QueuedConnection);
}
