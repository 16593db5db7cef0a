#pragma once

#include "Log/HttpExchange.h"

#include <curl/curl.h>

#include <optional>

// The answers for failed exchanges, in Qt's terms: the error codes a QNetworkReply would
// carry and Qt's own words for them (in Qt's translation where one is installed), so the
// hint makers and the texts users know stay as they were.
namespace Http {

// An ended exchange as the worker thread hands it over: the answer with its failure's
// codes, and what its words are made from. The words are made on the caller's thread
// (said()), since translators belong to the application, which the worker outlives.
struct Outcome {
    Answer answer;  // errorText still empty
    const char* context = nullptr;  // Qt's translation context of `source`
    const char* source = nullptr;   // Qt's source text; its %1 takes `argument`
    std::optional<QString> argument;
    QString plainText;  // libcurl's own words, where Qt has none

    Answer said() &&;
};

Outcome failure(Failure kind, QNetworkReply::NetworkError error, const char* context, const char* source);
Outcome timedOut();
Outcome aborted();
// A failed transfer; osError is the errno of a failed connect, 0 when there was none.
Outcome transportFailure(CURLcode code, int osError, const QString& host);

}  // namespace Http
