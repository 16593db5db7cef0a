#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

class QNetworkReply;

// The body of a network reply, gathered as it arrives and cut off past a limit.
//
// Qt's HTTP thread reads a body in one loop for as long as data is waiting and sees an
// abort only between reads: a peer sending without end as fast as loopback carries kept
// it reading gigabytes after abort(), and every later request of the same manager waited
// behind it. With a bounded read buffer that thread hands over each chunk and returns to
// its events, so the abort takes effect at once.
//
// That thread learns the buffer size only while it holds the request: a request with a
// body (every post, and sendCustomRequest) reaches it a turn of the event loop after the
// call that sends it, and each redirect reaches it as a new request. The size is posted
// to it in the same step as each hand-over, right behind the request, while that thread
// waits at a gate posted ahead of both; any later, the thread may already be decoding
// chunked transfer coding for as long as the peer keeps up, past the limit and the
// deadline alike. A request sent by get() is handed over before gather() can see it: send
// a GET as a custom request with an empty body instead.
class ReplyBody {
public:
    static constexpr qint64 kReadBufferBytes = 256 * 1024;

    // Starts gathering `reply`'s body; one received or announced beyond maxBytes aborts
    // the reply and makes tooLarge() true. Call right after sending the request (see above for get()).
    static std::shared_ptr<ReplyBody> gather(QNetworkReply* reply, qint64 maxBytes);

    bool tooLarge() const { return m_tooLarge; }
    // The body gathered so far and what the reply still holds; on finished.
    QByteArray take(QNetworkReply* reply);

private:
    void append(QNetworkReply* reply, qint64 maxBytes);
    void cutOff(QNetworkReply* reply);

    QByteArray m_body;
    bool m_tooLarge = false;
};
