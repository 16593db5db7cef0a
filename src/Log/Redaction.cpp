#include "Log/Redaction.h"

#include "Core/TextTrim.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Strict percent-decoding: a stray "%" or an escape that does not decode to UTF-8
// leaves the text as it was.
QString percentDecoded(const QString& text)
{
    if (!text.contains(u'%'))
        return text;
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size())
            return text;
        const int hi = hexValue(in[i + 1]);
        const int lo = hexValue(in[i + 2]);
        if (hi < 0 || lo < 0)
            return text;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    const QString decoded = QString::fromUtf8(out);
    if (decoded.toUtf8() != out)  // not valid UTF-8
        return text;
    return decoded;
}

bool isAllDigits(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

bool isHostCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// "host" or "host:port" where the host is named with a dot (an IPv4 address or a
// domain name) or bracketed (IPv6): text that reads as nothing but a host.
bool isQualifiedHostAndPort(const QString& text)
{
    QString host = text;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return false;
        const QString after = text.mid(close + 1);
        return after.isEmpty() || (after.startsWith(u':') && isAllDigits(after.mid(1)));
    }
    if (const qsizetype colon = text.indexOf(u':'); colon >= 0) {
        if (!isAllDigits(text.mid(colon + 1)))
            return false;
        host = text.left(colon);
    }
    return host.contains(u'.') && std::all_of(host.begin(), host.end(), isHostCharacter);
}

// Text that is nothing but a host, with or without a port, dotted or not ("nvr:554",
// "localhost:8554", "[fe80::1]"). "admin:" is a user with an empty password, not a host.
bool readsAsHost(const QString& text)
{
    if (text.isEmpty() || text.contains(u'@') || text.endsWith(u':'))
        return false;
    QUrl url;
    url.setAuthority(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

// Where the user-info of the text after "://" ends when the address is read as carrying
// credentials: the last "@" before the host, or -1. A password may hold a raw "/", "?",
// "#" or "@", so the first of them does not always end the authority. A "?" or "#" before
// any "/" is in the user-info when an "@" follows: a camera's address has no query or
// fragment before its path. When a "/" comes first and before the last "@": text before
// it without ":" ("cam/a@b") or that is a dotted or bracketed host ("10.0.0.2:554/p@x")
// has no user-info; otherwise the user-info ends at the last "@" followed by a qualified
// host, or else at the first "@" that a host follows ("u:p@cam/a@b": the later "@" is in
// the path).
qsizetype userInfoEnd(const QString& rest)
{
    const qsizetype lastAt = rest.lastIndexOf(u'@');
    if (lastAt < 0)
        return -1;
    const qsizetype slash = rest.indexOf(u'/');
    if (slash < 0 || slash > lastAt)
        return lastAt;
    const QString authority = rest.left(slash);
    const bool queryOrFragmentFirst = authority.contains(u'?') || authority.contains(u'#');
    if (!queryOrFragmentFirst && !authority.contains(u'@')
        && (!authority.contains(u':') || isQualifiedHostAndPort(authority)))
        return -1;
    // From the end: the last "@" of each piece between "/", "?" and "#" is followed by
    // the host it would leave (one pass, so a long address costs no more than its length).
    qsizetype firstBeforeHost = -1;
    qsizetype pieceEnd = rest.size();
    bool pieceHasAt = false;
    for (qsizetype i = rest.size() - 1; i >= 0; --i) {
        const QChar c = rest[i];
        if (c == u'/' || c == u'?' || c == u'#') {
            pieceEnd = i;
            pieceHasAt = false;
        } else if (c == u'@' && !pieceHasAt) {
            pieceHasAt = true;
            if (isQualifiedHostAndPort(rest.mid(i + 1, pieceEnd - i - 1)))
                return i;
            firstBeforeHost = i;
        }
    }
    return firstBeforeHost;
}

// Text before a first "/" that reads as a host as it stands ("nvr:554/p?a=b@c", even
// "admin:12/34@cam") is the host when the address is split: of the two readings, the one
// that moves nothing wins.
bool hostBeforePath(const QString& rest)
{
    const auto authorityEnd = std::find_if(rest.begin(), rest.end(), [](QChar c) {
        return c == u'/' || c == u'?' || c == u'#';
    });
    return authorityEnd != rest.end() && *authorityEnd == u'/'
           && readsAsHost(QStringView(rest.begin(), authorityEnd).toString());
}

QString withoutTrailingSpacesAndTabs(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.left(end);
}

qsizetype restStartOf(const QString& address)
{
    const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
    return schemeEnd < 0 ? -1 : schemeEnd + 3;
}

}  // namespace

namespace Redaction {

SplitAddress split(const QString& input)
{
    const QString address = trimSpacesAndTabs(input);
    const qsizetype restStart = restStartOf(address);
    if (restStart < 0)
        return {address, {}, {}};
    const QString rest = address.mid(restStart);
    const qsizetype at = hostBeforePath(rest) ? -1 : userInfoEnd(rest);
    if (at < 0)
        return {address, {}, {}};

    const QString userInfo = rest.left(at);
    QString user = userInfo;
    QString password;
    if (const qsizetype colon = userInfo.indexOf(u':'); colon >= 0) {
        user = userInfo.left(colon);
        password = userInfo.mid(colon + 1);
    }
    return {address.left(restStart) + rest.mid(at + 1), percentDecoded(user), percentDecoded(password)};
}

QString mask(const QString& input)
{
    const qsizetype restStart = restStartOf(input);
    if (restStart < 0)
        return input;
    // Whatever the address is read as, text that reads as a password is hidden, also where
    // split keeps the address whole (host "admin", port 12 in "admin:12/34@cam"). Blanks
    // after it, which split trims, do not move its end.
    const QString rest = input.mid(restStart);
    const qsizetype at = userInfoEnd(withoutTrailingSpacesAndTabs(rest));
    if (at < 0)
        return input;
    const qsizetype colon = rest.left(at).indexOf(u':');
    if (colon < 0)
        return input;
    return input.left(restStart) + rest.left(colon) + QLatin1String(":***@") + rest.mid(at + 1);
}

QString maskQueryToken(const QString& input)
{
    const qsizetype question = input.indexOf(u'?');
    if (question < 0)
        return input;
    QStringList pieces = input.mid(question + 1).split(u'&', Qt::SkipEmptyParts);
    bool replaced = false;
    for (QString& piece : pieces) {
        const qsizetype eq = piece.indexOf(u'=');
        if (eq < 0)
            continue;
        if (piece.left(eq).toLower() == QLatin1String("token")) {
            piece = QStringLiteral("token=***");
            replaced = true;
        }
    }
    if (!replaced)
        return input;
    return input.left(question) + u'?' + pieces.join(u'&');
}

}  // namespace Redaction
