/*
 * Builds failure Outcomes for ended exchanges and turns an Outcome into an Answer with its error
 * text. transportFailure maps libcurl results, with the connect errno, onto QNetworkReply codes
 * and Qt source texts; said() later translates those on the caller's thread.
 */
#include "Log/HttpFailure.h"

#include <QCoreApplication>

#include <cerrno>

namespace Http {

Answer Outcome::said() &&
{
    // With a source text the words are Qt's translation in its context, %1 filled from argument,
    // such as a host name for "Host %1 not found"; without one, libcurl's plainText is used.
    if (source) {
        answer.errorText = QCoreApplication::translate(context, source);
        if (argument)
            answer.errorText = answer.errorText.arg(*argument);
    } else {
        answer.errorText = std::move(plainText);
    }
    return std::move(answer);
}

// Leaves argument and plainText empty, so said() yields just the translated source text.
Outcome failure(Failure kind, QNetworkReply::NetworkError error, const char* context, const char* source)
{
    Outcome outcome;
    outcome.answer.failure = kind;
    outcome.answer.error = error;
    outcome.context = context;
    outcome.source = source;
    return outcome;
}

Outcome timedOut()
{
    return failure(Failure::TimedOut, QNetworkReply::TimeoutError, "QAbstractSocket", "Socket operation timed out");
}

Outcome aborted()
{
    return failure(Failure::Aborted, QNetworkReply::OperationCanceledError, "QNetworkReply", "Operation canceled");
}

Outcome transportFailure(CURLcode code, int osError, const QString& host)
{
    using E = QNetworkReply::NetworkError;
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        // The connect's errno picks the code; ETIMEDOUT counts as a timeout, the same as the
        // exchange's deadline.
        switch (osError) {
        case ECONNREFUSED: return failure(Failure::Transport, E::ConnectionRefusedError, "QHttp", "Connection refused");
        // Qt tells these two apart only by the socket's text.
        case EHOSTUNREACH:
            return failure(Failure::Transport, E::UnknownNetworkError, "QNativeSocketEngine", "Host unreachable");
        case ENETUNREACH:
            return failure(Failure::Transport, E::UnknownNetworkError, "QNativeSocketEngine", "Network unreachable");
        case ETIMEDOUT: return timedOut();
        // An errno of 0 or any unlisted value is reported as refused too.
        default: return failure(Failure::Transport, E::ConnectionRefusedError, "QHttp", "Connection refused");
        }
    case CURLE_COULDNT_RESOLVE_HOST: {
        Outcome outcome = failure(Failure::Transport, E::HostNotFoundError, "QHttp", "Host %1 not found");
        outcome.argument = host;
        return outcome;
    }
    case CURLE_OPERATION_TIMEDOUT: return timedOut();
    // These four send or receive failures all read as Qt's closed connection.
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return failure(Failure::Transport, E::RemoteHostClosedError, "QHttp", "Connection closed");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return failure(Failure::Transport, E::SslHandshakeFailedError, "QHttp", "SSL handshake failed");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return failure(Failure::Transport, E::ProtocolFailure, "QHttp", "Data corrupted");
    case CURLE_UNSUPPORTED_PROTOCOL:
        return failure(Failure::Transport, E::ProtocolUnknownError, "QHttp", "Unknown protocol specified");
    // Codes with no Qt counterpart keep libcurl's own words; source stays null, so said() takes
    // plainText untranslated.
    default: {
        Outcome outcome;
        outcome.answer.failure = Failure::Transport;
        outcome.answer.error = E::UnknownNetworkError;
        outcome.plainText = QString::fromUtf8(curl_easy_strerror(code));
        return outcome;
    }
    }
}

}  // namespace Http
