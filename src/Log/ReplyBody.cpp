#include "Log/ReplyBody.h"

#include <QNetworkReply>

std::shared_ptr<ReplyBody> ReplyBody::gather(QNetworkReply* reply, qint64 maxBytes)
{
    auto body = std::make_shared<ReplyBody>();
    reply->setReadBufferSize(kReadBufferBytes);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, maxBytes] { body->append(reply, maxBytes); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, body, maxBytes](qint64, qint64 total) {
        if (total > maxBytes)
            body->cutOff(reply);
    });
    return body;
}

QByteArray ReplyBody::take(QNetworkReply* reply)
{
    if (m_tooLarge)
        return {};
    m_body += reply->readAll();
    return std::exchange(m_body, {});
}

void ReplyBody::append(QNetworkReply* reply, qint64 maxBytes)
{
    if (m_tooLarge) {
        reply->readAll();  // whatever came before the abort took effect
        return;
    }
    m_body += reply->readAll();
    if (m_body.size() > maxBytes)
        cutOff(reply);
}

void ReplyBody::cutOff(QNetworkReply* reply)
{
    if (m_tooLarge)
        return;
    m_tooLarge = true;
    m_body = {};
    reply->abort();
}
