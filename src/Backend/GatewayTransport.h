#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// Sends one HTTP request to the gateway: no proxy, no cache, one deadline for the whole
// exchange, a size cap, and redirects followed only within the origin (a redirect loop
// ends at the redirect limit). Answers arrive on the thread that owns the transport.
class GatewayTransport : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMaxBodyBytes = 8 * 1024 * 1024;

    struct Answer {
        int status = 0;  // 0 when no HTTP answer came
        QByteArray body;
        std::optional<QString> failure;  // transport failure text, set only when status is 0
    };
    using Done = std::function<void(Answer)>;

    explicit GatewayTransport(QUrl origin, QObject* parent = nullptr);

    // done is not called when context is gone by then. The request gives the address and
    // the headers.
    void send(QNetworkRequest request, const QByteArray& verb, const QByteArray& body,
              std::chrono::milliseconds timeout, QObject* context, Done done);

    // The text of a transport failure: refused, our time-out, no network, else Qt's text
    // with any token query item masked.
    static QString describe(QNetworkReply::NetworkError error, const QString& errorString, bool timedOut);

private:
    QUrl m_origin;
};
