#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// Sends one HTTP request to the gateway on its own network access manager: no proxy,
// no disk cache, a total time-out (a precise timer that aborts: Qt's transfer time-out
// only measures silence), a size cap, and redirects followed only within the origin.
// Answers arrive on the thread that owns the transport.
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

    // done is not called when context is gone by then.
    void send(QNetworkRequest request, const QByteArray& verb, const QByteArray& body,
              std::chrono::milliseconds timeout, QObject* context, Done done);

    // The text of a transport failure: refused, our time-out, no network, else Qt's text
    // with any token query item masked.
    static QString describe(QNetworkReply::NetworkError error, const QString& errorString, bool timedOut);

private:
    QUrl m_origin;
    QNetworkAccessManager m_manager;
};
