/*
 * Fetches pictures with Http::send, decodes them into bounded images and keeps each address's key
 * in one of three places: m_fetching while its request runs, then m_images on success or m_failed
 * on any failure. The key is the address's fully encoded text, so cached and hasFailed must be
 * given that same form. finish decides the outcome in this order: body too large, no answer, a
 * status outside 200…299, another transport failure, undecodable bytes. Each failure is logged and
 * signalled through fail, and each success through imageLoaded.
 */
#include "UI/Media/ThumbLoader.h"

#include "Log/HttpExchange.h"
#include "Log/LogCenter.h"
#include "Log/Redaction.h"

#include <QBuffer>
#include <QImageReader>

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
    // Pictures are only shrunk, never enlarged, keeping their aspect; for example, 1920x1080 is
    // decoded as 720x405.
    if (full.isValid() && (full.width() > kLargestDrawn.width() ||
                           full.height() > kLargestDrawn.height()))
        reader.setScaledSize(full.scaled(kLargestDrawn, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // When the reader could not scale while decoding, or reported no size, the decoded image is
    // scaled down here instead.
    if (!image.isNull() && (image.width() > kLargestDrawn.width() ||
                            image.height() > kLargestDrawn.height()))
        image = image.scaled(kLargestDrawn, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

ThumbLoader& ThumbLoader::shared()
{
    // Created on first use and never deleted, so the held pictures last until the process exits.
    static ThumbLoader* loader = new ThumbLoader;
    return *loader;
}

ThumbLoader::ThumbLoader(QObject* parent)
    : ThumbLoader(kDeadline, parent)
{
}

ThumbLoader::ThumbLoader(std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent)
    , m_deadline(deadline)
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
    // A repeated call returns at once; a failed key is never retried.
    if (m_images.contains(key) || m_failed.contains(key) || m_fetching.contains(key))
        return;
    m_fetching.insert(key);
    Http::Request request;
    request.url = address;
    request.maxBodyBytes = kMaxBodyBytes;  // an endless or huge body is cut off instead of filling memory
    request.timeout = m_deadline;
    request.maxRedirects = Http::kDefaultMaxRedirects;
    Http::send(std::move(request), this, [this, key, path = address.path()](Http::Answer answer) {
        m_fetching.remove(key);
        finish(key, path, std::move(answer));
    });
}

void ThumbLoader::finish(const QString& key, const QString& path, Http::Answer answer)
{
    // Checked before the status: a cut-off body gives a fixed message naming the 16 MB limit.
    if (answer.failure == Http::Failure::TooLarge) {
        fail(key, QStringLiteral("取图出错：响应超过 16 MB path=") + path);
        return;
    }
    const auto failedWith = [&] {
        fail(key, QStringLiteral("取图出错：") + Redaction::maskQueryToken(answer.errorText) + QStringLiteral(" path=") + path);
    };
    // A status that came counts first, also when the body was cut short after it.
    if (!answer.answered())
        return failedWith();
    if (answer.status < 200 || answer.status > 299) {
        fail(key, QStringLiteral("取图失败 HTTP %1：").arg(answer.status) + path);
        return;
    }
    // A 2xx status followed by a transport failure still counts as failed.
    if (answer.failure != Http::Failure::None)
        return failedWith();
    const QImage image = decodeForDrawing(answer.body);
    if (image.isNull()) {
        fail(key, QStringLiteral("响应不是可解码图片（%1 字节)：").arg(answer.body.size()) + path);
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
