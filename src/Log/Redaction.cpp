#include "Log/Redaction.h"

#include "Core/TextTrim.h"

#include <QByteArray>
#include <QStringList>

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

}  // namespace

namespace Redaction {

SplitAddress split(const QString& input)
{
    const QString address = trimSpacesAndTabs(input);
    const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return {address, {}, {}};
    const qsizetype restStart = schemeEnd + 3;
    const QString rest = address.mid(restStart);
    const qsizetype at = rest.lastIndexOf(u'@');
    if (at < 0)
        return {address, {}, {}};
    const qsizetype slash = rest.indexOf(u'/');
    if (slash >= 0 && slash < at)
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

}  // namespace Redaction

namespace {

// The authority rule: user-info is what precedes the last "@" before the first "/".
QString maskAuthority(const QString& input)
{
    const qsizetype schemeEnd = input.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return input;
    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = input.indexOf(u'/', authorityStart);
    if (authorityEnd < 0)
        authorityEnd = input.size();
    const QString authority = input.mid(authorityStart, authorityEnd - authorityStart);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at < 0)
        return input;
    const QString userInfo = authority.left(at);
    const qsizetype colon = userInfo.indexOf(u':');
    if (colon < 0)
        return input;
    return input.left(authorityStart) + userInfo.left(colon) + QLatin1String(":***@") + authority.mid(at + 1)
        + input.mid(authorityEnd);
}

bool isAllDigits(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// A password may itself hold "/", which ends the authority early, so the rule above
// sees no user-info. Then "user:pass/word@host/path" still has the shape
// name ":" text "@" host, and the secret is everything from the colon to the last "@".
// "host:554/path@x" is told apart by its dotted or bracketed host and numeric port.
QString maskPasswordWithSlash(const QString& input)
{
    const qsizetype schemeEnd = input.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return input;
    const qsizetype restStart = schemeEnd + 3;
    const qsizetype firstSlash = input.indexOf(u'/', restStart);
    const qsizetype at = input.lastIndexOf(u'@');
    if (firstSlash < 0 || at < firstSlash)
        return input;
    const qsizetype colon = input.indexOf(u':', restStart);
    if (colon < 0 || colon > firstSlash)
        return input;
    const QString user = input.mid(restStart, colon - restStart);
    const QString beforeSlash = input.mid(colon + 1, firstSlash - colon - 1);
    const bool looksLikeHostAndPort =
        (user.contains(u'.') || user.startsWith(u'[') || user.isEmpty()) && isAllDigits(beforeSlash);
    if (looksLikeHostAndPort)
        return input;
    const QString afterAt = input.mid(at + 1);
    if (afterAt.isEmpty() || afterAt.startsWith(u'/'))
        return input;
    return input.left(colon) + QLatin1String(":***@") + afterAt;
}

}  // namespace

namespace Redaction {

QString mask(const QString& input)
{
    const QString masked = maskAuthority(input);
    return masked != input ? masked : maskPasswordWithSlash(input);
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
