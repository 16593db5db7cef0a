#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QObject;

// One HTTP exchange, carried out on a worker thread of our own (libcurl) and bounded
// whatever the peer does: the reader itself cuts a body off at its size limit, one
// deadline covers the whole exchange (connect, every redirect, the last byte), and a
// redirect is followed only as often and as far as the request allows. Qt's HTTP thread
// reads a chunked body in a loop that neither a size limit nor abort() stops while the
// peer keeps sending, and follows redirects where only its own counter ends a loop.
namespace Http {

struct Request {
    QUrl url;
    QByteArray method = QByteArrayLiteral("GET");
    QList<QPair<QByteArray, QByteArray>> headers;  // name, value
    QByteArray body;
    qint64 maxBodyBytes = 8 * 1024 * 1024;
    std::chrono::milliseconds timeout{30'000};  // for the whole exchange
    // How many redirects are followed; 0 makes a 3xx answer the answer.
    int maxRedirects = 0;
    // Asked on the worker thread before a redirect is followed; a refusal makes that 3xx
    // answer the answer. Unset: any http or https target that is not less safe.
    std::function<bool(const QUrl& from, const QUrl& to)> redirectAllowed;

    // A GET of a prepared Qt request's address with its headers.
    static Request from(const QNetworkRequest& prepared);
};

// Qt's own limit of redirects for a followed request.
constexpr int kDefaultMaxRedirects = 50;

enum class Failure { None, Aborted, TimedOut, TooLarge, TooManyRedirects, Transport };

struct Answer {
    int status = 0;  // the answer's HTTP status; 0 when none came
    QByteArray body;  // what arrived of the answer's body; nothing when it was too large
    Failure failure = Failure::None;
    // A failure in Qt's terms, so the hint makers read it as they read a QNetworkReply's.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;

    // An HTTP answer came: whole, or with its body cut short by the connection after it.
    bool answered() const { return status != 0 && (failure == Failure::None || failure == Failure::Transport); }
};

using Done = std::function<void(Answer)>;

struct Transfer;

// A handle on one exchange. abort() ends it at once (done runs then, with Aborted);
// aborting one that has ended, or an empty handle, does nothing.
class Exchange {
public:
    Exchange() = default;
    void abort();
    bool isRunning() const;

private:
    friend Exchange send(Request request, QObject* context, Done done);
    explicit Exchange(std::shared_ptr<Transfer> transfer) : m_transfer(std::move(transfer)) {}
    std::shared_ptr<Transfer> m_transfer;
};

// Starts the exchange. done runs once, later, on the calling thread (whose event loop
// must turn), and not at all when context, if given, is gone by then: its end also
// ends the exchange.
Exchange send(Request request, QObject* context, Done done);

// The object name of what an exchange hangs on its context until its answer has been
// handed over (or the exchange has ended without one).
inline constexpr char kReceiverName[] = "httpExchange";

}  // namespace Http
