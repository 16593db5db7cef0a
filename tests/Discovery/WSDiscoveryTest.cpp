/*
 * Tests WS-Discovery probe building and ProbeMatch parsing, the choice among a device's advertised
 * addresses, and the derived fields of the OnvifDevice record. reply() and match() assemble a
 * ProbeMatches envelope from raw XAddrs, Scopes and extra elements, so each test controls the
 * exact text parseProbeMatch reads. Parsing and address choice are pure functions. Only
 * probeUnicast is a network call, and here it gets an empty host list.
 */
#include "Core/TextTrim.h"
#include "Discovery/WSDiscovery.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Wraps one or more ProbeMatch fragments in a SOAP 1.2 envelope, with the discovery namespace
// bound to the d prefix.
QByteArray reply(const QString& matches)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
               "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><env:Body><d:ProbeMatches>%1"
               "</d:ProbeMatches></env:Body></env:Envelope>")
        .arg(matches)
        .toUtf8();
}

// The two types are separated by a newline and a space, so the parser must split on any white
// space. %1 fills XAddrs, %2 Scopes, and %3 adds elements after XAddrs.
QString match(const QString& xaddrs, const QString& scopes = {}, const QString& extra = {})
{
    return QStringLiteral("<d:ProbeMatch><d:Types>dn:NetworkVideoTransmitter\n tds:Device</d:Types>"
                          "<d:Scopes>%2</d:Scopes><d:XAddrs>%1</d:XAddrs>%3</d:ProbeMatch>")
        .arg(xaddrs, scopes, extra);
}

TEST(WSDiscoveryProbe, MessageShape)
{
    const QString probe = WSDiscovery::buildProbe();
    EXPECT_TRUE(probe.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soap:Envelope\n  xmlns:soap="));
    EXPECT_TRUE(probe.endsWith("</soap:Envelope>"));
    EXPECT_TRUE(probe.contains("    <wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</wsa:Action>\n"));
    EXPECT_TRUE(probe.contains("      <wsd:Types>dn:NetworkVideoTransmitter</wsd:Types>\n"));
    // The MessageID is a 36-character upper-case UUID. A second probe must carry a different one,
    // so each build draws a fresh id.
    const QRegularExpression id(QStringLiteral("urn:uuid:([0-9A-F-]{36})</wsa:MessageID>"));
    const QString first = id.match(probe).captured(1);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_NE(first, id.match(WSDiscovery::buildProbe()).captured(1));
    // A probe is not a ProbeMatch: our own looped-back datagram is skipped.
    EXPECT_FALSE(WSDiscovery::parseProbeMatch(probe.toUtf8()));
}

TEST(WSDiscoveryProbe, ReadsTheFirstProbeMatch)
{
    // Two matches arrive and only the first is read. Its XAddrs split on white space and both are
    // kept. The first becomes the service URL and its host the ip, the types split on the newline,
    // and the version is trimmed.
    const std::optional<OnvifDevice> device = WSDiscovery::parseProbeMatch(reply(
        match(" http://192.168.1.64/onvif/device_service\n http://10.0.0.64/onvif/device_service ",
              "onvif://www.onvif.org/type/NetworkVideoTransmitter onvif://www.onvif.org/name/IPC",
              "<d:MetadataVersion> 7 </d:MetadataVersion>")
        + match("http://192.168.1.99/onvif/device_service")));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->serviceURL, "http://192.168.1.64/onvif/device_service");
    EXPECT_EQ(device->ip, "192.168.1.64");
    EXPECT_EQ(device->xAddrs.size(), 2);
    EXPECT_EQ(device->types, (QStringList{"dn:NetworkVideoTransmitter", "tds:Device"}));
    EXPECT_EQ(device->metadataVersion, "7");
    EXPECT_EQ(device->name(), "IPC");  // the name scope, not the type listed before it
    // Parsing leaves openPorts and sources empty.
    EXPECT_TRUE(device->openPorts.isEmpty() && device->sources.isEmpty());
}

// A camera's oversized name scope, address or version is cut to a record's length where
// the answer is read; the other fields arrive as sent.
TEST(WSDiscoveryProbe, OversizedTextsAreCutToARecordsLength)
{
    // 3000 characters exceed kMaxRecordTextChars, so each case forces a cut. The CJK name shows
    // the limit is measured in QString length.
    const QString longName = QString(3000, u'名');
    const QString longPath = QString(3000, u'p');
    const QString address = QStringLiteral("http://192.168.1.64/onvif/device_service");
    const QString nameScope = QStringLiteral("onvif://www.onvif.org/name/");
    struct {
        const char* field;
        QString xaddrs, scopes, version;
    } cases[] = {
        {"name", address, nameScope + longName, "7"},
        {"address", address + QStringLiteral(" http://10.0.0.64/") + longPath, nameScope + "IPC", "7"},
        {"version", address, nameScope + "IPC", QString(3000, u'9')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const std::optional<OnvifDevice> device = WSDiscovery::parseProbeMatch(
            reply(match(c.xaddrs, c.scopes, QStringLiteral("<d:MetadataVersion>%1</d:MetadataVersion>").arg(c.version))));
        ASSERT_TRUE(device);
        EXPECT_EQ(device->serviceURL, address);
        EXPECT_EQ(device->ip, "192.168.1.64");
        for (const QString& item : device->xAddrs + device->scopes)
            EXPECT_LE(item.size(), kMaxRecordTextChars);
        EXPECT_LE(device->name().size(), kMaxRecordTextChars);
        EXPECT_LE(device->metadataVersion.size(), kMaxRecordTextChars);
        // The name is what follows the name-scope prefix. Cutting the whole scope therefore leaves
        // the long name's first kMaxRecordTextChars minus the prefix length characters.
        if (c.scopes.size() > kMaxRecordTextChars)
            EXPECT_EQ(device->name(), longName.left(kMaxRecordTextChars - nameScope.size()));
        else
            EXPECT_EQ(device->name(), "IPC");
        // Only the long second address is cut. The short first one stays whole and remains the
        // service URL.
        if (c.xaddrs.size() > kMaxRecordTextChars)
            EXPECT_EQ(device->xAddrs.value(1), (QStringLiteral("http://10.0.0.64/") + longPath).left(kMaxRecordTextChars));
        else
            EXPECT_EQ(device->xAddrs, QStringList{address});
        EXPECT_EQ(device->metadataVersion, c.version.left(kMaxRecordTextChars));
    }
}

TEST(WSDiscoveryProbe, RejectsWhatIsNotACameraAnswer)
{
    // Each of these must give no record at all, not a partial one: a broken document or a match
    // with no usable address is refused.
    const QByteArray cases[] = {
        reply(match("   \n ")),                               // XAddrs only white space
        reply("<d:ProbeMatch><d:Scopes>x</d:Scopes></d:ProbeMatch>"),  // no XAddrs
        reply(""),                                              // no ProbeMatch
        reply(match("http://192.168.1.64/onvif")).left(120),    // truncated
        QByteArray("not xml at all"),
        QByteArray(),
    };
    for (const QByteArray& bytes : cases)
        EXPECT_FALSE(WSDiscovery::parseProbeMatch(bytes)) << bytes.constData();
}

TEST(WSDiscoveryProbe, AddressWithoutHostKeepsEmptyIp)
{
    // An XAddrs entry with no URL host is still accepted. It becomes the service URL as given, and
    // ip stays empty.
    const std::optional<OnvifDevice> device = WSDiscovery::parseProbeMatch(reply(match("urn:not-an-address")));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->serviceURL, "urn:not-an-address");
    EXPECT_EQ(device->ip, "");
}

TEST(XAddrChoice, PrefersTheAddressThatAnswers)
{
    const QString linkLocal = "http://169.254.33.7:2020/onvif/device_service";
    const QString ipv6 = "http://[fe80::1]:2020/onvif/device_service";
    const QString stale = "http://10.0.0.5/onvif/device_service";
    const QString real = "http://192.168.77.20:2020/onvif/device_service";
    const QString named = "http://cam.local/onvif/device_service";
    const QList<XAddrChoice::Subnet> lan{XAddrChoice::subnet("192.168.77.1", "255.255.255.0")};
    // The cases show the priority. First comes an entry whose host is the sender, even a
    // link-local one. Next is an entry inside a receiving subnet, then the first plain IPv4 that
    // is neither IPv6 nor link-local, and otherwise index 0. An empty list gives -1.
    struct {
        const char* label;
        QStringList xAddrs;
        XAddrChoice::Origin origin;
        qsizetype chosen;
    } cases[] = {
        {"sender listed", {linkLocal, ipv6, stale, real}, {"192.168.77.20", {}}, 3},
        {"sender before subnet", {real, stale}, {"10.0.0.5", lan}, 1},
        {"sender link-local", {linkLocal, real}, {"169.254.33.7", lan}, 0},
        {"receiving subnet", {linkLocal, stale, real}, {"192.168.77.99", lan}, 2},
        {"first plain IPv4", {ipv6, linkLocal, stale, real}, {"", {}}, 2},
        {"only IPv6 and link-local", {ipv6, linkLocal}, {"192.168.77.20", lan}, 0},
        {"named host", {named, linkLocal}, {"", {}}, 0},
        {"unparsable", {"urn:x", "not a url"}, {"", {}}, 0},
        {"empty", {}, {"192.168.77.20", lan}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XAddrChoice::choose(c.xAddrs, c.origin), c.chosen) << c.label;
    // A mask that does not parse gives 0 rather than an error.
    EXPECT_EQ(XAddrChoice::subnet("192.168.77.1", "nonsense").mask, 0u);
}

TEST(WSDiscoveryProbe, ServiceAddressFollowsTheChoice)
{
    // Parsing keeps the first XAddr as sent. chooseServiceAddress then points serviceURL and ip at
    // the entry XAddrChoice picks for the given origin.
    std::optional<OnvifDevice> device = WSDiscovery::parseProbeMatch(reply(
        match("http://169.254.33.7:2020/onvif/device_service http://192.168.77.20:2020/onvif/device_service")));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->ip, "169.254.33.7");  // the record as sent: the first address
    EXPECT_TRUE(WSDiscovery::chooseServiceAddress(*device, {"192.168.77.20", {}}));
    EXPECT_EQ(device->serviceURL, "http://192.168.77.20:2020/onvif/device_service");
    EXPECT_EQ(device->ip, "192.168.77.20");
    EXPECT_EQ(device->xAddrs.size(), 2);  // every address is kept
    // With the link-local sender the choice is index 0. The record moves back to that address even
    // though the call reports false, while the first call, which picked index 1, reported true.
    EXPECT_FALSE(WSDiscovery::chooseServiceAddress(*device, {"169.254.33.7", {}}));
    EXPECT_EQ(device->ip, "169.254.33.7");
}

TEST(WSDiscoveryProbe, UnicastWithoutHostsReturnsAtOnce)
{
    // An empty host list gives an empty result straight away, whatever the wait argument.
    EXPECT_TRUE(WSDiscovery().probeUnicast({}, 5.0).isEmpty());
}

// One row: open ports and a service URL go in, and the expected kind label and comma-joined port
// summary come out.
struct KindCase {
    QList<std::uint16_t> ports;
    const char* service;
    const char* kind;
    const char* summary;
};

TEST(OnvifDeviceRecord, KindAndPortSummary)
{
    // 554 with 8000 gives ZEV, and 554 with 2020 or 8888 alone gives ONVIF. 554 alone gives RTSP,
    // and no ports with a service URL gives ONVIF. Nothing at all gives the unknown label, and the
    // summary joins ports in list order.
    const KindCase cases[] = {
        {{554, 8000}, "", "ZEV", "554,8000"},  {{554, 2020}, "", "ONVIF", "554,2020"},
        {{554}, "", "RTSP", "554"},            {{8888}, "", "ONVIF", "8888"},
        {{}, "http://h/onvif", "ONVIF", ""},   {{}, "", "未知", ""},
    };
    for (const KindCase& c : cases) {
        OnvifDevice device;
        device.openPorts = c.ports;
        device.serviceURL = QString::fromUtf8(c.service);
        EXPECT_EQ(device.kindLabel(), QString::fromUtf8(c.kind)) << c.summary;
        EXPECT_EQ(device.portSummary(), QString::fromUtf8(c.summary));
    }
}

TEST(OnvifDeviceRecord, NameFromScopes)
{
    // A name scope wins wherever it stands. It is percent-decoded as UTF-8 and matched without
    // regard to case. An empty name falls back to a later scope's last path piece, and with no
    // scopes the ip is the name.
    const QString type = QStringLiteral("onvif://www.onvif.org/type/video_encoder");
    const QString hardware = QStringLiteral("onvif://www.onvif.org/hardware/C200");
    struct {
        QStringList scopes;
        QString name;
    } cases[] = {
        {{}, "10.0.0.1"},
        {{type, "onvif://www.onvif.org/name/Porch%20PTZ", hardware}, "Porch PTZ"},
        {{type, "onvif://www.onvif.org/name/%E9%97%A8%E5%8F%A3"}, QStringLiteral("门口")},
        {{type, "onvif://www.onvif.org/name/", hardware}, "C200"},           // empty name: the hardware
        {{type, hardware, "ONVIF://www.onvif.org/Name/IPC"}, "IPC"},          // the name scope wins wherever it is
        {{type, "onvif://www.onvif.org/location/city/Shenzhen"}, "video_encoder"},  // the first telling last piece
        {{"onvif://www.onvif.org/name/", "onvif://www.onvif.org/onvif", "x/门口"}, QStringLiteral("门口")},
    };
    for (const auto& c : cases) {
        OnvifDevice device;
        device.ip = "10.0.0.1";
        device.scopes = c.scopes;
        EXPECT_EQ(device.name(), c.name) << c.scopes.join(u' ').toStdString();
    }
}


}  // namespace
