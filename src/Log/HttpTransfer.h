#pragma once

#include "Log/HttpExchange.h"
#include "Log/HttpFailure.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

struct curl_slist;

namespace Http {

// One exchange as both threads see it: the caller's thread owns `done` and `ended`, the
// worker thread the hop under way, and the two meet at `cancelled` and the receiver.
struct Transfer {
    explicit Transfer(Request r)
        : request(std::move(r))
        , deadline(std::chrono::steady_clock::now() + request.timeout)
        , url(request.url)
        , method(request.method)
        , body(request.body)
        , headers(request.headers)
    {
    }

    const Request request;
    const std::chrono::steady_clock::time_point deadline;

    // The worker thread's: the hop under way, which a redirect changes.
    QUrl url;
    QByteArray method;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int redirects = 0;
    QByteArray received;
    bool tooLarge = false;
    void* easy = nullptr;
    curl_slist* headerList = nullptr;

    std::atomic<bool> cancelled{false};

    // The object on the caller's thread that answers are posted to; none once it is gone
    // or the exchange has ended there.
    std::mutex receiverLock;
    QObject* receiver = nullptr;

    // The caller's thread's.
    bool ended = false;
    Done done;
};

// From the worker thread: hands the outcome to the caller's thread, if it still listens.
void deliver(const std::shared_ptr<Transfer>& transfer, Outcome outcome);

}  // namespace Http
