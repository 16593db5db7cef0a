/*
 * Tests the WS-Security UsernameToken built for ONVIF SOAP requests, together with the SOAPClient
 * helpers around it. These cover the token's digest and encodings, where buildBody puts the
 * security header, how readReply turns an HTTP status and SOAP faults into results, and the
 * content type makeRequest sets. A fixed nonce and creation time make the digest reproducible,
 * while fresh tokens check the random parts. Each table of cases puts its input into every failure
 * message.
 */
#include "Onvif/SOAPClient.h"
#include "Onvif/WSSecurity.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// A fixed UTC instant. The digest test passes it converted to UTC+8 and still expects
// "…08:09:10Z", so the created field is rendered in UTC whatever zone the time carries.
const QDateTime kCreated(QDate(2024, 5, 1), QTime(8, 9, 10), Qt::UTC);

// The sixteen bytes 0 to 15, whose base64 is the expected nonce "AAECAwQFBgcICQoLDA0ODw==".
QByteArray nonceBytes()
{
    QByteArray bytes;
    for (char i = 0; i < 16; ++i)
        bytes.append(i);
    return bytes;
}

TEST(WSSecurity, DigestCoversNonceCreatedAndPassword)
{
    // A non-ASCII password makes the expected digest depend on the bytes the password is encoded
    // to, as well as on the nonce and creation time.
    const WSSecurity::Token token =
        WSSecurity::token("admin", QStringLiteral("pässwörd"), nonceBytes(), kCreated.toTimeZone(QTimeZone(3600 * 8)));
    EXPECT_EQ(token.username, "admin");
    EXPECT_EQ(token.created, "2024-05-01T08:09:10Z");
    EXPECT_EQ(token.nonce, "AAECAwQFBgcICQoLDA0ODw==");
    EXPECT_EQ(token.digest, "F7e8+OJ6tL+QmhZVZG3EI+NsQ70=");
}

TEST(WSSecurity, FreshTokensDiffer)
{
    const WSSecurity::Token a = WSSecurity::token("u", "p");
    const WSSecurity::Token b = WSSecurity::token("u", "p");
    // These lengths fix the byte counts: 16 nonce bytes encode to 24 base64 characters, and 28
    // characters hold a 20-byte digest.
    EXPECT_EQ(a.nonce.size(), 24);
    EXPECT_EQ(a.digest.size(), 28);
    EXPECT_NE(a.nonce, b.nonce);
    EXPECT_NE(a.digest, b.digest);
    EXPECT_TRUE(QDateTime::fromString(a.created, Qt::ISODate).isValid());
}

TEST(WSSecurity, HeaderGoesRightAfterTheEnvelopeStartTag)
{
    // The username holds & and <, to check that it is escaped in the header. The other fields are
    // expected verbatim.
    const WSSecurity::Token token{"a&b<c", "DIGEST", "NONCE", "2024-05-01T08:09:10Z"};
    const QString header =
        "<soap:Header><wsse:Security "
        "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
        "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">\n"
        "  <wsse:UsernameToken>\n"
        "    <wsse:Username>a&amp;b&lt;c</wsse:Username>\n"
        "    <wsse:Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
        "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">DIGEST</wsse:Password>\n"
        "    <wsse:Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
        "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">NONCE</wsse:Nonce>\n"
        "    <wsu:Created>2024-05-01T08:09:10Z</wsu:Created>\n"
        "  </wsse:UsernameToken>\n"
        "</wsse:Security></soap:Header>";
    // The header goes directly after the Envelope start tag, keeping its attributes and anything
    // before it. The lookalike "<Soap:Envelope>" and an unfinished start tag are refused.
    struct {
        QString envelope;
        QString expected;  // empty: refused
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<soap:Envelope xmlns:soap=\"x\"><soap:Body/></soap:Envelope>",
         "<?xml version=\"1.0\"?>\n<soap:Envelope xmlns:soap=\"x\">" + header + "<soap:Body/></soap:Envelope>"},
        {"<SOAP-ENV:Envelope a=\"1\"><SOAP-ENV:Body/></SOAP-ENV:Envelope>",
         "<SOAP-ENV:Envelope a=\"1\">" + header + "<SOAP-ENV:Body/></SOAP-ENV:Envelope>"},
        {"<x/><Envelope><env:Envelope>", "<x/><Envelope>" + header + "<env:Envelope>"},
        {"<Soap:Envelope><Soap:Body/></Soap:Envelope>", ""},
        {"<soap:Envelope", ""},
    };
    for (const auto& c : cases) {
        const SOAPClient::Result<QString> body = SOAPClient::buildBody(c.envelope, token);
        if (c.expected.isEmpty()) {
            ASSERT_FALSE(body.ok()) << c.envelope.toStdString();
            EXPECT_EQ(body.error().message, QStringLiteral("SOAP 报文结构异常：找不到 <soap:Envelope>，无法注入认证头"));
            // Without a token the envelope passes through unchanged, even one that would be
            // refused with a token.
            EXPECT_EQ(SOAPClient::buildBody(c.envelope, std::nullopt).value(), c.envelope);
        } else {
            ASSERT_TRUE(body.ok()) << c.envelope.toStdString();
            EXPECT_EQ(body.value(), c.expected);
        }
    }
}

TEST(SOAPClient, JudgesAnswers)
{
    const QByteArray fault =
        "<e:Envelope><e:Body><e:Fault><e:Code><e:Value>e:Sender</e:Value></e:Code>"
        "<e:Reason><e:Text xml:lang=\"en\"> Sender not Authorized </e:Text></e:Reason></e:Fault></e:Body></e:Envelope>";
    const QByteArray receiverFault =
        "<SOAP-ENV:Envelope><SOAP-ENV:Body><SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Receiver"
        "</SOAP-ENV:Value><SOAP-ENV:Subcode><SOAP-ENV:Value>ter:Action</SOAP-ENV:Value></SOAP-ENV:Subcode>"
        "</SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text>Out of memory</SOAP-ENV:Text></SOAP-ENV:Reason>"
        "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // A fault yields its trimmed Reason text and any Subcode value under status 200, 400 or 500. A
    // 2xx other than 200, status 0, and a non-200 body that is not a whole envelope all fall back
    // to "SOAP HTTP <status>". An unparsable 200 body is a parse error, a Fault without Reason
    // text an unknown error, and an empty Text an empty reason.
    struct {
        int status;
        QByteArray body;
        QString error;  // empty: accepted
        QString subcode = {};
    } cases[] = {
        {200, "<s:Envelope><s:Body><r>ok</r></s:Body></s:Envelope>", ""},
        {200, fault, QStringLiteral("SOAP Fault: Sender not Authorized")},
        // SOAP 1.2 sends Sender faults with 400 and Receiver faults with 500.
        {400, fault, QStringLiteral("SOAP Fault: Sender not Authorized")},
        {500, receiverFault, QStringLiteral("SOAP Fault: Out of memory"), "ter:Action"},
        {200, receiverFault, QStringLiteral("SOAP Fault: Out of memory"), "ter:Action"},
        {500, "<html><body>Fault</body></html>", QStringLiteral("SOAP HTTP 500")},  // not an envelope
        {500, "<Envelope><Fault><Reason><Text>x</Text>", QStringLiteral("SOAP HTTP 500")},  // cut off
        {404, "", QStringLiteral("SOAP HTTP 404")},
        {202, fault, QStringLiteral("SOAP HTTP 202")},  // a 2xx other than 200 stays a status
        {204, "", QStringLiteral("SOAP HTTP 204")},
        {0, "", QStringLiteral("SOAP HTTP 0")},
        {200, "<html><body>oops", QStringLiteral("SOAP 响应 XML 解析失败")},
        {200, "<Envelope><Fault><Code/></Fault></Envelope>", QStringLiteral("SOAP Fault: 未知错误")},
        {200, "<Envelope><Fault><Reason><x/></Reason></Fault></Envelope>", QStringLiteral("SOAP Fault: 未知错误")},
        {200, "<Envelope><Fault><Reason><Text/></Reason></Fault></Envelope>", QStringLiteral("SOAP Fault: ")},
    };
    for (const auto& c : cases) {
        const SOAPClient::Result<MiniXML::Element> result = SOAPClient::readReply(c.status, c.body);
        EXPECT_EQ(result.errorMessage(), c.error) << c.status << " " << c.body.toStdString();
        // The subcode is compared only on failure; cases that give none expect it empty.
        if (!result.ok()) {
            EXPECT_EQ(result.error().subcode, c.subcode) << c.status << " " << c.body.toStdString();
        }
    }
}

TEST(SOAPClient, RequestCarriesTheActionInTheContentTypeOnly)
{
    // The action travels only as the action parameter of the Content-Type, and no SOAPAction
    // header is set.
    const QNetworkRequest request = SOAPClient::makeRequest(QUrl("http://10.0.0.2/onvif"), "urn:act/Op");
    EXPECT_EQ(request.header(QNetworkRequest::ContentTypeHeader).toString(),
              "application/soap+xml; charset=utf-8; action=\"urn:act/Op\"");
    EXPECT_FALSE(request.hasRawHeader("SOAPAction"));
}

}  // namespace
