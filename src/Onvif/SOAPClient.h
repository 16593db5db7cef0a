#pragma once

#include "Log/HttpExchange.h"
#include "Onvif/MiniXML.h"
#include "Onvif/WSSecurity.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

// SOAP 1.2 over HTTP POST with an optional WS-Security header. Every failure becomes
// one SOAPError with a user-facing text; nothing is logged or retried here.
namespace SOAPClient {

struct SOAPError {
    QString message;
    QString subcode = {};  // a Fault's first Subcode value, e.g. "ter:NotAuthorized"; empty otherwise
    friend bool operator==(const SOAPError&, const SOAPError&) = default;
};

// The outcome of one exchange: a value or a SOAPError.
template <typename T>
class Result {
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(SOAPError error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    const T& value() const { return std::get<T>(m_state); }
    T& value() { return std::get<T>(m_state); }
    const SOAPError& error() const { return std::get<SOAPError>(m_state); }
    QString errorMessage() const { return ok() ? QString() : error().message; }

private:
    std::variant<T, SOAPError> m_state;
};

using Done = std::monostate;

template <typename T>
using Callback = std::function<void(Result<T>)>;

struct HTTPReply {
    int status = 0;  // 0 when the answer was not HTTP
    QByteArray body;
};

struct Reply {
    int status = 200;
    MiniXML::Element root;
};

// One exchange under way. abort() ends it at once: done then runs with the no-answer
// error. Aborting an exchange that has finished, or an empty handle, does nothing.
class Exchange {
public:
    Exchange() = default;
    explicit Exchange(Http::Exchange request);
    // A handle for an exchange of several requests in turn, each handed over by follow().
    static Exchange chain();
    void abort();
    // The request under way is now next's: abort() ends that one.
    void follow(const Exchange& next);

private:
    struct State {
        Http::Exchange request;
        bool aborted = false;
    };
    std::shared_ptr<State> m_state;
};

// Answers beyond this size are cut off with an error instead of being buffered.
constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;

// The envelope with the security header inserted after its start tag; unchanged without a token.
Result<QString> buildBody(const QString& envelope, const std::optional<WSSecurity::Token>& auth);

// Judges an answer: status 200, parseable XML, no Fault element. A Fault sent with an
// error status (SOAP 1.2: Sender faults with 400, Receiver faults with 500) is reported
// as the fault it is; other error bodies as "SOAP HTTP <status>".
Result<MiniXML::Element> readReply(int status, const QByteArray& body);

// The first Fault of a parsed reply as the error to report, or none.
std::optional<SOAPError> faultIn(const MiniXML::Element& root);

// The Fault of an envelope answered with a status of 300 or more, or none.
std::optional<SOAPError> faultInErrorReply(int status, const QByteArray& body);

// An HTTP answer judged as send() judges it.
Result<Reply> replyOf(Result<HTTPReply> answer);

// POST with the SOAP 1.2 content type carrying the action.
QNetworkRequest makeRequest(const QUrl& url, const QString& action);

// Posts an envelope and reads the answer. done runs later on the calling thread.
Exchange send(const QUrl& url, const QString& body, const std::optional<WSSecurity::Token>& auth,
              const QString& action, std::chrono::milliseconds timeout, Callback<Reply> done);

// One prepared POST (no proxy, no redirects followed, size-capped, the time-out for the
// whole exchange); the request gives the address and headers. A transport failure, including the time-out,
// becomes "ONVIF 请求失败（host）：hint". done runs later on the calling thread.
Exchange sendRequest(const QNetworkRequest& request, const QByteArray& body, std::chrono::milliseconds timeout,
                     Callback<HTTPReply> done);

}  // namespace SOAPClient
