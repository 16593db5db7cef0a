#include "Log/ReplyBody.h"

#include <QMetaMethod>
#include <QNetworkReply>
#include <QSemaphore>
#include <QtCore/private/qobject_p.h>

#include <memory>

namespace {

// Qt's HTTP reply hands each request to its HTTP thread (a request with a body a turn after
// the call that sends it, and each redirect anew) by emitting startHttpRequest(), queued to
// a thread delegate that only then begins the request; a size reaching the delegate before
// that is dropped, and one sent any turn later can come after the thread began reading. So
// the request is handed over from here, first in that emission, with the size posted right
// behind it, while the HTTP thread waits at a gate posted ahead of both: it takes the two in
// order before it can read a byte, however long this thread is kept from running between them.
class HandOver : public QObject {
    Q_OBJECT
public:
    HandOver(QNetworkReply* reply, const QMetaMethod& started) : QObject(reply), m_reply(reply), m_started(started)
    {
        listenFirst();
    }

private slots:
    void started()
    {
        if (m_handingOver)
            return;
        m_handingOver = true;
        const auto gate = std::make_shared<QSemaphore>();
        int held = 0;
        for (QObject* delegate : QObjectPrivate::get(m_reply)->receiverList("startHttpRequest()")) {
            if (delegate != this && delegate->thread() != thread()) {
                QMetaObject::invokeMethod(delegate, [gate] { gate->acquire(); }, Qt::QueuedConnection);
                ++held;
            }
        }
        m_started.invoke(m_reply, Qt::DirectConnection);
        m_reply->setReadBufferSize(ReplyBody::kReadBufferBytes);
        gate->release(held);
        listenFirst();  // the delegate got its request above, not again in the rest of the emission
        m_handingOver = false;
    }

private:
    // Leaves only this object on the signal, so that a later delegate connects behind it.
    void listenFirst()
    {
        QObject::disconnect(m_reply, m_started, nullptr, QMetaMethod());
        QObject::connect(m_reply, m_started, this, metaObject()->method(metaObject()->indexOfSlot("started()")),
                         Qt::DirectConnection);
    }

    QNetworkReply* m_reply;
    QMetaMethod m_started;
    bool m_handingOver = false;
};

void keepBufferForEachRequest(QNetworkReply* reply)
{
    const QMetaObject* meta = reply->metaObject();
    const int started = meta->indexOfSignal("startHttpRequest()");
    if (started >= 0)  // an HTTP reply
        new HandOver(reply, meta->method(started));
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

#include "ReplyBody.moc"
