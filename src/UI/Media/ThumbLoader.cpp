#include "UI/Media/ThumbLoader.h"

#include "Log/LogCenter.h"
#include "Log/Redaction.h"
#include "Log/ReplyBody.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace {

const QString kCategory = QStringLiteral("缩略图");

}  // namespace

QImage ThumbLoader::decodeForDrawing(const QByteArray& body)
{
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Decode straight to the size drawn: a 1920x1080 picture is 8 MB decoded.
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > kLargestDrawn.width() ||
                           full.height() > kLargestDrawn.height()))
        reader.setScaledSize(full.scaled(kLargestDrawn, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (!image.isNull() && (image.width() > kLargestDrawn.width() ||
                            image.height() > kLargestDrawn.height()))
        image = image.scaled(kLargestDrawn, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

ThumbLoader& ThumbLoader::shared()
{
    static ThumbLoader* loader = new ThumbLoader;
    return *loader;
}

ThumbLoader::ThumbLoader(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

std::optional<QImage> ThumbLoader::cached(const QString& key) const
{
    const auto found = m_images.constFind(key);
    if (found == m_images.cend())
        return std::nullopt;
    return *found;
}

void ThumbLoader::load(const QUrl& address)
{
    const QString key = address.toString(QUrl::FullyEncoded);
    if (m_images.contains(key) || m_failed.contains(key))
        return;
    const QString path = address.path();
    QNetworkRequest request(address);
    request.setTransferTimeout(kTransferTimeoutMs);
    // Sent as a custom request with an empty body, which Qt hands to its HTTP thread a turn
    // later, where the body gatherer holds the thread until the size limit waits behind the
    // request; get() hands it over at once, before the gatherer is attached.
    QNetworkReply* reply = m_network->sendCustomRequest(request, QByteArrayLiteral("GET"), QByteArray());
    // An endless or huge body is cut off instead of filling memory.
    const std::shared_ptr<ReplyBody> body = ReplyBody::gather(reply, kMaxBodyBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, key, path, body] {
        finish(reply, key, path, *body);
        reply->deleteLater();
    });
}

void ThumbLoader::finish(QNetworkReply* reply, const QString& key, const QString& path, ReplyBody& gathered)
{
    if (gathered.tooLarge()) {
        fail(key, QStringLiteral("取图出错：响应超过 16 MB path=") + path);
        return;
    }
    // The status first: Qt's error text of an HTTP error holds the whole address.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError) {
            fail(key, QStringLiteral("取图出错：") + Redaction::maskQueryToken(reply->errorString()) +
                          QStringLiteral(" path=") + path);
        } else {
            fail(key, QStringLiteral("取图失败 HTTP -1：") + path);
        }
        return;
    }
    const int code = status.toInt();
    if (code < 200 || code > 299) {
        fail(key, QStringLiteral("取图失败 HTTP %1：").arg(code) + path);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(key, QStringLiteral("取图出错：") + Redaction::maskQueryToken(reply->errorString()) +
                      QStringLiteral(" path=") + path);
        return;
    }
    const QByteArray body = gathered.take(reply);
    const QImage image = decodeForDrawing(body);
    if (image.isNull()) {
        fail(key, QStringLiteral("响应不是可解码图片（%1 字节)：").arg(body.size()) + path);
        return;
    }
    m_images.insert(key, image);
    emit imageLoaded(key);
}

void ThumbLoader::fail(const QString& key, const QString& message)
{
    LogCenter::shared().warn(kCategory, message);
    m_failed.insert(key);
    emit failedChanged(key);
}
