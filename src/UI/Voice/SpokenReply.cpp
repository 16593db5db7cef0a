#include "UI/Voice/SpokenReply.h"

#include "Voice/WakeWordDetector.h"
#include "Log/LogCenter.h"
#include "Log/ReplyBody.h"
#include "UI/Common/PrivateFile.h"
#include "UI/Voice/ReplyAudio.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

#include <cmath>

namespace {

const QString kCategory = QStringLiteral("语音唤醒");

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
    , m_network(new QNetworkAccessManager(this))
{
    if (!m_options.environment) {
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
    WakeWordDetector::shared().suspend();

    QNetworkRequest request(*address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(static_cast<int>(std::lround(kTimeoutMs * m_options.timeScale)));
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("text"), text}}).toJson(QJsonDocument::Compact);
    QNetworkReply* reply = m_network->post(request, body);
    const std::shared_ptr<ReplyBody> audio = ReplyBody::gather(reply, kMaxAudioBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, audio] { received(reply, *audio); });
}

void SpokenReply::received(QNetworkReply* reply, ReplyBody& audio)
{
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    LogCenter& log = LogCenter::shared();
    if (audio.tooLarge()) {
        log.warn(kCategory, QStringLiteral("后端 TTS 调用失败：音频超过 %1 字节").arg(kMaxAudioBytes));
        return finishReply();
    }
    // Qt reports an HTTP error status as an error too; that one is only "not 200". A
    // transport error is one without a status, or a network-level one after the status
    // (a 200 answer whose body was cut off).
    const QNetworkReply::NetworkError error = reply->error();
    const bool transportError = error != QNetworkReply::NoError
                                && (!status.isValid() || error < QNetworkReply::ContentAccessDenied);
    if (transportError || !status.isValid()) {
        const QString why = transportError ? reply->errorString() : QStringLiteral("HTTP 非 200");
        log.warn(kCategory, QStringLiteral("后端 TTS 调用失败：") + why);
        return finishReply();
    }
    if (status.toInt() != 200) {
        log.warn(kCategory, QStringLiteral("后端 TTS 调用失败：HTTP 非 200"));
        return finishReply();
    }
    const QString path = QDir(m_options.temporaryFolder).filePath(replyFileName());
    if (const std::optional<QString> failure = PrivateFile::createExclusive(path, audio.take(reply))) {
        log.warn(kCategory, QStringLiteral("TTS 音频写盘失败：") + *failure);
        return finishReply();
    }
    playReply(path);
}

void SpokenReply::playReply(const QString& path)
{
    m_playing.insert(path);
    m_options.player(path, this, [this, path] {
        m_playing.remove(path);
        QFile::remove(path);
        finishReply();
    });
}

void SpokenReply::finishReply()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            WakeWordDetector::shared().resume();
            emit finished();
        },
        Qt::QueuedConnection);
}
