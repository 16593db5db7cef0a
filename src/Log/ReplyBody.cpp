#include "Log/ReplyBody.h"

#include <QMetaMethod>
#include <QNetworkReply>
#include <QTimer>

namespace {

// Qt's HTTP reply hands each request to its HTTP thread (the first one, and one for each
// redirect) in its signal startHttpRequest(). A size set during that signal would reach
// the thread before the request does and be dropped, so it is set a turn later.
void keepBufferForEachRequest(QNetworkReply* reply)
{
    const QMetaObject* meta = reply->metaObject();
    const int started = meta->indexOfSignal("startHttpRequest()");
    if (started < 0)
        return;  // not an HTTP reply
    auto* later = new QTimer(reply);
    later->setSingleShot(true);
    later->setInterval(0);
    QObject::connect(later, &QTimer::timeout, reply,
                     [reply] { reply->setReadBufferSize(ReplyBody::kReadBufferBytes); });
    QObject::connect(reply, meta->method(started), later,
                     later->metaObject()->method(later->metaObject()->indexOfSlot("start()")), Qt::QueuedConnection);
}

}  // namespace

std::shared_ptr<ReplyBody> ReplyBody::gather(QNetworkReply* reply, qint64 maxBytes)
{
    auto body = std::make_shared<ReplyBody>();
    reply->setReadBufferSize(kReadBufferBytes);  // for a request already handed over
    keepBufferForEachRequest(reply);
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
