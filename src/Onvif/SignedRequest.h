#pragma once

#include "Onvif/SOAPClient.h"

#include <QString>
#include <QUrl>

#include <chrono>

// A SOAP request that carries a WS-Security token made with the camera's time. Before the
// first signed request to a camera, the camera's clock is read with the unauthenticated
// GetSystemDateAndTime; a camera that does not answer that fails the request with its
// transport error. A request signed with an earlier reading and refused as not authorized
// has the clock read again at once, and is sent once more when the clock moved; a refusal
// the clock does not explain is the caller's. Without a user name the envelope goes as it
// is. done runs later on the calling thread.
namespace SignedRequest {

struct Credentials {
    QString username;
    QString password;
};

// The answer as it came, for callers that judge the status themselves.
SOAPClient::Exchange post(const QUrl& url, const QString& envelope, const Credentials& credentials,
                          const QString& action, std::chrono::milliseconds timeout,
                          SOAPClient::Callback<SOAPClient::HTTPReply> done);

// The answer judged as SOAPClient::send judges it.
SOAPClient::Exchange send(const QUrl& url, const QString& envelope, const Credentials& credentials,
                          const QString& action, std::chrono::milliseconds timeout,
                          SOAPClient::Callback<SOAPClient::Reply> done);

// The GetSystemDateAndTime request, asked without a token.
QString systemDateAndTimeEnvelope();

}  // namespace SignedRequest
