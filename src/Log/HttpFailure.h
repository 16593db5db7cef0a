#pragma once

#include "Log/HttpExchange.h"

#include <curl/curl.h>

// The answers for failed exchanges, in Qt's terms: the error codes a QNetworkReply would
// carry and Qt's own words for them (in Qt's translation where one is installed), so the
// hint makers and the texts users know stay as they were.
namespace Http {

Answer failure(Failure kind, QNetworkReply::NetworkError error, const char* context, const char* text);
Answer timedOutAnswer();
Answer abortedAnswer();
// A failed transfer; osError is the errno of a failed connect, 0 when there was none.
Answer transportFailure(CURLcode code, int osError, const QString& host);

}  // namespace Http
