#pragma once

#include <QNetworkReply>
#include <QString>

// Turns a failed connect or HTTP exchange into a one-line hint a home user can act on.
namespace NetDiagnosis {

bool isPrivateHost(const QString& host);

// elapsed: seconds the failed connect took; error: the errno of the failure.
QString forSocket(double elapsed, int error, const QString& host);

// How looking a host name up failed: the resolver said no, or said nothing in time.
enum class LookupEnd { failed, timedOut };
QString forNameLookup(LookupEnd end, const QString& host);

// code: the failed reply's error; description: its errorString(), used when no hint fits.
QString forURLSession(QNetworkReply::NetworkError code, const QString& description, const QString& host);

}  // namespace NetDiagnosis
