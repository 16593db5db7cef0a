#pragma once

#include "Analysis/JsonFields.h"
#include "Backend/GatewayError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The gateway's wire format and the texts made from it: plain functions, no network.
namespace GatewayWire {

// The {code, message, data} wrapper of every answer. Success is decided by the HTTP
// status alone: code and message are read, never acted on.
template <typename T>
struct Envelope {
    qint64 code = 0;
    std::optional<QString> message;
    std::optional<T> data;
};

// One camera as the gateway knows it.
struct GatewayCamera {
    qint64 id = 0;
    QString name = QStringLiteral("未知设备");
    std::optional<QString> status;
    static Decoded<GatewayCamera> decode(const QJsonObject& object, QStringList path = {});
};

struct LoginData {
    QString token;
    std::optional<QString> username;  // data.user.username
    static Decoded<LoginData> decode(const QJsonObject& object, QStringList path = {});
};

// The default base: plain HTTP to this machine on port 8080.
QUrl defaultBaseURL();
// VTL_GATEWAY_BASE's text when it is a strict address with a scheme and a host, else the default.
QUrl baseURLFrom(const std::optional<QString>& environmentValue);
// The base read from the process environment.
QUrl baseURLFromEnvironment();
// base + "/" + path, keeping a path the base already has.
QUrl appendPath(const QUrl& base, const QString& path);

// 401 -> unauthorized; a status outside 200-299 -> http with the body's string "message".
// Status 0 (no HTTP answer) passes.
std::optional<GatewayError> checkStatus(int status, const QByteArray& body);

// "共 n 字节；reason；开头=⟨head⟩；结尾=⟨tail⟩".
QString describeDecodeFailure(const QByteArray& body, const DecodeError& error);
// The reason part alone ("字段类型不符 a.b", "缺字段 code", ...).
QString decodeReason(const DecodeError& error);

// Decodes an answer whose "data" is read by decodeData (absent or null -> none).
template <typename T>
Decoded<Envelope<T>> decodeEnvelope(const QByteArray& body,
                                    const std::function<Decoded<T>(const QJsonObject&, QStringList)>& decodeData)
{
    Decoded<QJsonObject> object = parseJsonObject(body);
    if (!object.ok())
        return object.error();
    JsonFields f(object.value(), {});
    Envelope<T> envelope;
    envelope.code = f.requiredInteger(QStringLiteral("code"));
    envelope.message = f.optionalText(QStringLiteral("message"));
    envelope.data = f.object<T>(QStringLiteral("data"), decodeData);
    return f.finish(std::move(envelope));
}

// Same for a "data" that is a list of objects.
template <typename T>
Decoded<Envelope<QList<T>>> decodeListEnvelope(
    const QByteArray& body, const std::function<Decoded<T>(const QJsonObject&, QStringList)>& decodeItem)
{
    Decoded<QJsonObject> object = parseJsonObject(body);
    if (!object.ok())
        return object.error();
    JsonFields f(object.value(), {});
    Envelope<QList<T>> envelope;
    envelope.code = f.requiredInteger(QStringLiteral("code"));
    envelope.message = f.optionalText(QStringLiteral("message"));
    const QJsonValue data = object.value().value(QStringLiteral("data"));
    if (!f.failed() && !data.isNull() && !data.isUndefined())
        envelope.data = f.objects<T>(QStringLiteral("data"), decodeItem);
    return f.finish(std::move(envelope));
}

// The address of a snapshot: absolute paths are taken whole, others appended to the
// base. The token is added only to addresses on the base's origin (loopback names are
// one host); another absolute address comes back without it; schemes other than http
// and https give none.
std::optional<QUrl> frameURL(const QUrl& base, const QString& snapshotPath, const std::optional<QString>& token);

// Whether target may receive what is meant for base: same scheme, host and port.
bool sameOrigin(const QUrl& base, const QUrl& target);

}  // namespace GatewayWire
