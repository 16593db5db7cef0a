#include "Log/HttpExchange.h"

#include "Log/HttpFailure.h"
#include "Log/HttpWorker.h"

#include <QObject>

namespace Http {

namespace {

// Lives on the caller's thread, a child of the caller's context: answers are posted to
// it, and its end (the context's) ends an exchange still under way without an answer.
// Named, so that a context's exchanges still under way can be told among its children.
class Receiver final : public QObject {
public:
    Receiver(std::shared_ptr<Transfer> transfer, QObject* context) : QObject(context), m_transfer(std::move(transfer))
    {
        setObjectName(QLatin1String(kReceiverName));
    }

    ~Receiver() override
    {
        {
            std::lock_guard lock(m_transfer->receiverLock);
            m_transfer->receiver = nullptr;
        }
        if (!m_transfer->ended) {
            m_transfer->ended = true;
            m_transfer->done = nullptr;
            m_transfer->cancelled = true;
            Worker::instance().wake();
        }
    }

private:
    std::shared_ptr<Transfer> m_transfer;
};

// On the caller's thread: the first answer ends the exchange; later ones are dropped.
void finish(const std::shared_ptr<Transfer>& transfer, Answer answer)
{
    if (transfer->ended)
        return;
    transfer->ended = true;
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(transfer->receiverLock);
        receiver = std::exchange(transfer->receiver, nullptr);
    }
    if (receiver)
        receiver->deleteLater();
    if (Done done = std::exchange(transfer->done, nullptr))
        done(std::move(answer));
}

}  // namespace

void deliver(const std::shared_ptr<Transfer>& transfer, Outcome outcome)
{
    std::lock_guard lock(transfer->receiverLock);
    if (!transfer->receiver)
        return;
    // The lock keeps the receiver alive while the call is posted; a receiver that goes
    // later takes the posted call with it.
    QMetaObject::invokeMethod(
        transfer->receiver,
        [transfer, outcome = std::move(outcome)]() mutable { finish(transfer, std::move(outcome).said()); },
        Qt::QueuedConnection);
}

Request Request::from(const QNetworkRequest& prepared)
{
    Request request;
    request.url = prepared.url();
    for (const QByteArray& name : prepared.rawHeaderList())
        request.headers.append({name, prepared.rawHeader(name)});
    return request;
}

Exchange send(Request request, QObject* context, Done done)
{
    auto transfer = std::make_shared<Transfer>(std::move(request));
    transfer->done = std::move(done);
    transfer->receiver = new Receiver(transfer, context);
    Worker::instance().start(transfer);
    return Exchange(transfer);
}

void Exchange::abort()
{
    if (!m_transfer || m_transfer->ended)
        return;
    m_transfer->cancelled = true;
    Worker::instance().wake();
    finish(m_transfer, aborted().said());
}

bool Exchange::isRunning() const
{
    return m_transfer && !m_transfer->ended;
}

}  // namespace Http
