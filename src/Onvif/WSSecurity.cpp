/*
 * Builds WS-Security UsernameToken password digests and the XML that carries them. The token
 * overloads that take fewer arguments fill in a nonce from the system random source and the
 * current time, then pass them to the four-argument form, which does the hashing. onvifTimeText
 * makes the Created text that is both hashed and sent. envelopeContentStart finds where a header
 * can be placed after the envelope's start tag, and securityElement renders a token there.
 */
#include "Onvif/WSSecurity.h"

#include "Onvif/MiniXML.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace WSSecurity {

namespace {

// Sixteen random bytes are drawn as four 32-bit words, which base64 turns into 24 characters.
constexpr qsizetype kNonceBytes = 16;

}  // namespace

QString onvifTimeText(const QDateTime& time)
{
    // Converting to UTC first means a local-time QDateTime gives the same text as its UTC
    // equivalent. The format has no fraction, so milliseconds are dropped.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

Token token(const QString& username, const QString& password, const QByteArray& nonce, const QDateTime& created)
{
    // The same text is hashed and returned as Created, so the camera can recompute the digest from
    // what it receives.
    const QString createdText = onvifTimeText(created);
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    // The order is nonce, then Created, then password. The raw nonce bytes are hashed, not their
    // base64 form.
    sha1.addData(nonce);
    sha1.addData(createdText.toUtf8());
    sha1.addData(password.toUtf8());
    // A 20-byte SHA-1 result gives 28 base64 characters, and the 16-byte nonce gives 24.
    return Token{username, QString::fromLatin1(sha1.result().toBase64()), QString::fromLatin1(nonce.toBase64()),
                 createdText};
}

Token token(const QString& username, const QString& password, const QDateTime& created)
{
    // fillRange counts words, not bytes: 16 / 4 = 4 words. The byte order of the words does not
    // matter because they are random.
    std::array<quint32, kNonceBytes / sizeof(quint32)> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray nonce(reinterpret_cast<const char*>(words.data()), kNonceBytes);
    return token(username, password, nonce, created);
}

Token token(const QString& username, const QString& password)
{
    // Uses the local clock in UTC. A caller whose camera's clock differs passes the camera's time
    // to the overload above.
    return token(username, password, QDateTime::currentDateTimeUtc());
}

std::optional<qsizetype> envelopeContentStart(const QString& envelope)
{
    // Several prefixes are tried because envelopes name the SOAP namespace differently. The
    // earliest match wins, so a tag that appears further into the text cannot be chosen.
    static const char* const starts[] = {"<soap:Envelope", "<SOAP-ENV:Envelope", "<soapenv:Envelope", "<env:Envelope",
                                         "<Envelope"};
    qsizetype earliest = -1;
    for (const char* start : starts) {
        const qsizetype at = envelope.indexOf(QLatin1String(start));
        if (at >= 0 && (earliest < 0 || at < earliest))
            earliest = at;
    }
    if (earliest < 0)
        return std::nullopt;
    // The position after the first '>' following the tag's start is returned. For example, an
    // Envelope tag starting at 0 whose '>' is at 40 gives 41.
    const qsizetype close = envelope.indexOf(u'>', earliest);
    if (close < 0)
        return std::nullopt;
    return close + 1;
}

QString securityElement(const Token& token)
{
    // Only the username is escaped. The digest and nonce are base64, and Created is the time text,
    // so none of them contains XML markup characters.
    return QStringLiteral(
               "<wsse:Security "
               "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
               "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">\n"
               "  <wsse:UsernameToken>\n"
               "    <wsse:Username>")
        + MiniXML::escapeText(token.username)
        + QStringLiteral("</wsse:Username>\n"
                         "    <wsse:Password "
                         "Type=\"http://docs.oasis-open.org/wss/2004/01/"
                         "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">")
        + token.digest
        + QStringLiteral("</wsse:Password>\n"
                         "    <wsse:Nonce "
                         "EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
                         "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">")
        + token.nonce + QStringLiteral("</wsse:Nonce>\n    <wsu:Created>") + token.created
        + QStringLiteral("</wsu:Created>\n  </wsse:UsernameToken>\n</wsse:Security>");
}

}  // namespace WSSecurity
