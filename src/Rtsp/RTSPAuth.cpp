/*
 * Builds answers to RTSP authentication challenges. chooseChallenge scans the WWW-Authenticate
 * values, using parseDigestChallenge to split each Digest value into comma-separated key=value
 * parameters. authorizationLine then produces either a Basic header from the Base64 of
 * user:password, or a Digest header whose response comes from the three MD5 digests in
 * digestResponse. Values are quoted with escapes on output, so user-supplied text stays inside its
 * quotes.
 */
#include "Rtsp/RTSPAuth.h"

#include "Rtsp/Base64.h"
#include "Rtsp/TextUtil.h"

#include <QCryptographicHash>

namespace RTSPAuth {

namespace {

// Only ASCII letters are folded, so key comparison does not depend on locale.
std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// A quoted-string value (RFC 2617): quotes and backslashes are escaped so a user
// name cannot end the value early.
std::string quotedString(std::string_view value)
{
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// The comma that ends the first parameter; commas inside a quoted value do not count.
std::size_t parameterEnd(std::string_view text)
{
    // Example: for realm="a,b", nonce=x, the comma after the quoted value is returned, not the one
    // inside it.
    bool inQuotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            inQuotes = !inQuotes;
        else if (text[i] == ',' && !inQuotes)
            return i;
    }
    return std::string_view::npos;
}

}  // namespace

std::optional<DigestChallenge> parseDigestChallenge(std::string_view value)
{
    if (!TextUtil::startsWithIgnoringCase(value, "digest"))
        return std::nullopt;
    // The six letters of "digest" are removed; the rest is parsed as parameters.
    value.remove_prefix(6);

    DigestChallenge challenge;
    while (!value.empty()) {
        const std::size_t comma = parameterEnd(value);
        const std::string_view piece = TextUtil::trim(value.substr(0, comma));
        // Each parameter and its comma are consumed before parsing, so a piece without '=' is
        // skipped without stalling the loop.
        value.remove_prefix(comma == std::string_view::npos ? value.size() : comma + 1);
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string key = lowered(TextUtil::trim(piece.substr(0, equals)));
        std::string_view item = TextUtil::trim(piece.substr(equals + 1));
        // Only the surrounding quotes are removed; backslash escapes inside are kept as they are.
        if (item.size() >= 2 && item.front() == '"' && item.back() == '"')
            item = item.substr(1, item.size() - 2);
        // A repeated key overwrites the earlier value.
        if (key == "realm")
            challenge.realm = item;
        else if (key == "nonce")
            challenge.nonce = item;
        else if (key == "opaque")
            challenge.opaque = item;
    }
    if (challenge.realm.empty() || challenge.nonce.empty())
        return std::nullopt;
    return challenge;
}

std::optional<Challenge> chooseChallenge(const std::vector<std::string_view>& values)
{
    bool basicOffered = false;
    for (const std::string_view value : values) {
        // Returns at the first Digest value that has both realm and nonce. Basic is only noted, so
        // it is chosen only when no such Digest value appears at all.
        if (auto digest = parseDigestChallenge(value))
            return Challenge{Scheme::digest, std::move(*digest)};
        if (TextUtil::startsWithIgnoringCase(value, "basic"))
            basicOffered = true;
    }
    if (basicOffered)
        return Challenge{Scheme::basic, {}};
    return std::nullopt;
}

std::string md5Hex(std::string_view text)
{
    const QByteArray digest = QCryptographicHash::hash(QByteArrayView(text.data(), qsizetype(text.size())),
                                                       QCryptographicHash::Md5);
    // toHex produces lowercase hexadecimal digits.
    return digest.toHex().toStdString();
}

std::string digestResponse(std::string_view username, std::string_view password, const DigestChallenge& challenge,
                           std::string_view method, std::string_view uri)
{
    // HA1 binds user, realm and password, and HA2 binds method and URI; the nonce then ties the
    // final digest to this challenge.
    const std::string ha1 = md5Hex(std::string(username) + ":" + challenge.realm + ":" + std::string(password));
    const std::string ha2 = md5Hex(std::string(method) + ":" + std::string(uri));
    return md5Hex(ha1 + ":" + challenge.nonce + ":" + ha2);
}

std::string authorizationLine(const Challenge& challenge, std::string_view username, std::string_view password,
                              std::string_view method, std::string_view uri)
{
    if (challenge.scheme == Scheme::basic)
        return "Authorization: Basic " + Base64::encode(std::string(username) + ":" + std::string(password));

    // The same uri goes into both the header and the digest, since the server recomputes the
    // response from the header's uri.
    const std::string_view u = uri.empty() ? std::string_view("/") : uri;
    const DigestChallenge& d = challenge.digest;
    std::string line = "Authorization: Digest username=" + quotedString(username) + ", realm=" + quotedString(d.realm) +
                       ", nonce=" + quotedString(d.nonce) + ", uri=" + quotedString(u) +
                       ", response=" + quotedString(digestResponse(username, password, d, method, u));
    // opaque is echoed back only when the challenge carried one.
    if (!d.opaque.empty())
        line += ", opaque=" + quotedString(d.opaque);
    return line;
}

}  // namespace RTSPAuth
