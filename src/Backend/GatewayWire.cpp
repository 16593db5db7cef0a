/*
 * Implements the gateway wire helpers: JsonFields decoders for camera and login payloads, the base
 * address from VTL_GATEWAY_BASE with a loopback default, URL joining, HTTP status checks, readable
 * reports of decode failures, and the origin test that guards the token. The anonymous helpers
 * serve two of these. A strict UTF-8 check and a hex dump render the head and tail of a body that
 * failed to decode. Loopback and default-port rules back sameOrigin. frameURL joins a snapshot
 * path to the base and uses sameOrigin to decide whether the token may be attached.
 */
#include "Backend/GatewayWire.h"

#include "Core/TextTrim.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QUrlQuery>

namespace GatewayWire {

namespace {

// The failure report shows at most the first 120 and the last 40 bytes of the body.
constexpr qsizetype kHeadBytes = 120;
constexpr qsizetype kTailBytes = 40;

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF, no cut-off character.
bool isValidUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    // Each step consumes one whole encoded character, so i always lands on a lead byte.
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            // A 110xxxxx lead takes one continuation byte and keeps 5 payload bits; min catches
            // overlong forms, e.g. C0 80 decodes to 0, which is below 0x80.
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            // A stray continuation byte (10xxxxxx) or a lead of 0xF8 or above.
            return false;
        }
        // The character needs extra bytes after i; with n - i == extra it is cut off at the end of
        // the buffer.
        if (n - i <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Rejects overlong forms, code points past U+10FFFF (reachable from F4 90 onwards or F5-F7
        // leads) and UTF-16 surrogates.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

QString hexBytes(const QByteArray& bytes)
{
    QStringList parts;
    parts.reserve(bytes.size());
    for (char byte : bytes)
        parts << QStringLiteral("%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char(' '));
}

QString headText(const QByteArray& body)
{
    const QByteArray head = body.left(kHeadBytes);
    // Bytes 0-8 mark binary data, which is dumped in hex; tab (9) and newline (10) stay readable.
    const bool hasLowControl = std::any_of(head.begin(), head.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 8;
    });
    // A head that cuts a multi-byte character at byte 120 fails the strict check and is dumped in
    // hex too.
    if (hasLowControl || !isValidUtf8(head))
        return hexBytes(head);
    QString text = QString::fromUtf8(head);
    // Newlines are escaped so the report stays on one log line.
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return text;
}

QString tailText(const QByteArray& body)
{
    // A body of 120 bytes or fewer is shown whole by the head, so it gets no tail; for a 150-byte
    // body the tail covers bytes 110-149 and overlaps the head by 10.
    if (body.size() <= kHeadBytes)
        return {};
    const QByteArray tail = body.right(kTailBytes);
    // A tail that begins mid-character is not valid UTF-8, so an ellipsis stands in for it instead
    // of hex.
    return isValidUtf8(tail) ? QString::fromUtf8(tail) : QStringLiteral("…");
}

bool isLoopbackName(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

int effectivePort(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

}  // namespace

Decoded<GatewayCamera> GatewayCamera::decode(const QJsonObject& object, QStringList path)
{
    JsonFields f(object, std::move(path));
    GatewayCamera camera;
    camera.id = f.integer(QStringLiteral("id"));
    // The struct's default name is passed as the fallback for text().
    camera.name = f.text(QStringLiteral("name"), camera.name);
    camera.status = f.optionalText(QStringLiteral("status"));
    return f.finish(std::move(camera));
}

Decoded<LoginData> LoginData::decode(const QJsonObject& object, QStringList path)
{
    JsonFields f(object, std::move(path));
    LoginData login;
    login.token = f.requiredWholeText(QStringLiteral("token"));
    // expiresIn and refreshToken are read and their values dropped; LoginData keeps only the token
    // and the username.
    f.integer(QStringLiteral("expiresIn"));
    f.optionalText(QStringLiteral("refreshToken"));
    // A local type, because only username is kept from data.user; id and role are read and
    // discarded.
    struct User {
        std::optional<QString> username;
    };
    const std::optional<User> user = f.object<User>(
        QStringLiteral("user"), [](const QJsonObject& o, QStringList p) -> Decoded<User> {
            JsonFields u(o, std::move(p));
            u.integer(QStringLiteral("id"));
            User read{u.optionalText(QStringLiteral("username"))};
            u.optionalText(QStringLiteral("role"));
            return u.finish(std::move(read));
        });
    // When there is no user object, username stays unset.
    if (user)
        login.username = user->username;
    return f.finish(std::move(login));
}

QUrl defaultBaseURL()
{
    return QUrl(QStringLiteral("http://127.0.0.1:8080"));
}

QUrl baseURLFrom(const std::optional<QString>& environmentValue)
{
    if (!environmentValue)
        return defaultBaseURL();
    // Tolerant parsing accepts "not a url"; only a strict address with scheme and host counts.
    const QUrl url(*environmentValue, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return defaultBaseURL();
    return url;
}

QUrl baseURLFromEnvironment()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An unset variable gives the default; a set but empty value reaches baseURLFrom and, having
    // no scheme, also gives the default.
    if (!environment.contains(QStringLiteral("VTL_GATEWAY_BASE")))
        return defaultBaseURL();
    return baseURLFrom(environment.value(QStringLiteral("VTL_GATEWAY_BASE")));
}

QUrl appendPath(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString basePath = base.path();
    if (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + QLatin1Char('/') + path);
    return url;
}

std::optional<GatewayError> checkStatus(int status, const QByteArray& body)
{
    // Status 0 means no HTTP answer arrived, so there is no status to judge.
    if (status == 0)
        return std::nullopt;
    // 401 is checked before the 2xx range and never carries the body's message.
    if (status == 401)
        return GatewayError::unauthorized();
    if (status >= 200 && status <= 299)
        return std::nullopt;
    QString message;
    // A body that is not a JSON object, or whose message is not a string, leaves the message
    // empty; description() then shows the status alone.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonValue value = document.object().value(QStringLiteral("message"));
        if (value.isString())
            message = capText(value.toString(), kMaxProseTextChars);
    }
    return GatewayError::http(status, message);
}

QString decodeReason(const DecodeError& error)
{
    switch (error.kind) {
    case DecodeError::Kind::TypeMismatch: return QStringLiteral("字段类型不符 ") + error.path.join(QLatin1Char('.'));
    case DecodeError::Kind::ValueMissing: return QStringLiteral("字段为 null ") + error.path.join(QLatin1Char('.'));
    case DecodeError::Kind::KeyMissing: return QStringLiteral("缺字段 ") + error.key;
    // DataCorrupted leaves the switch and falls through to the final return, the text for bytes
    // that are not valid JSON.
    case DecodeError::Kind::DataCorrupted: break;
    }
    return QStringLiteral("字节不是合法 JSON（多半传输层截断/压缩/HTML 错误页）");
}

QString describeDecodeFailure(const QByteArray& body, const DecodeError& error)
{
    // Example: a 3-byte body abc with a KeyMissing error for code gives 共 3 字节；缺字段
    // code；开头=⟨abc⟩；结尾=⟨⟩, where the tail is empty because the head already holds the whole body.
    return QStringLiteral("共 %1 字节；%2；开头=⟨%3⟩；结尾=⟨%4⟩")
        .arg(QString::number(body.size()), decodeReason(error), headText(body), tailText(body));
}

bool sameOrigin(const QUrl& base, const QUrl& target)
{
    // http and https never match, even on the same host and port.
    if (base.scheme().compare(target.scheme(), Qt::CaseInsensitive) != 0)
        return false;
    if (effectivePort(base) != effectivePort(target))
        return false;
    const QString a = base.host();
    const QString b = target.host();
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    return isLoopbackName(a) && isLoopbackName(b);
}

std::optional<QUrl> frameURL(const QUrl& base, const QString& snapshotPath, const std::optional<QString>& token)
{
    if (snapshotPath.isEmpty())
        return std::nullopt;
    QString text;
    const QUrl asURL(snapshotPath);
    // A snapshot path with its own scheme is used as given; anything else is joined to the base
    // with exactly one slash between them.
    if (asURL.isValid() && !asURL.scheme().isEmpty()) {
        text = asURL.toString(QUrl::FullyEncoded);
    } else {
        QString baseText = base.toString(QUrl::FullyEncoded);
        if (baseText.endsWith(QLatin1Char('/')))
            baseText.chop(1);
        text = baseText + (snapshotPath.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + snapshotPath;
    }
    // The joined text is reparsed strictly, so a malformed result gives none instead of a tolerant
    // guess.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (token && sameOrigin(base, url)) {
        QUrlQuery query(url);
        // An address that already has a token item keeps it, so the item is never added twice or
        // replaced.
        if (!query.hasQueryItem(QStringLiteral("token"))) {
            query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(*token)));
            url.setQuery(query);
        }
    }
    return url;
}

}  // namespace GatewayWire
