#include "Discovery/WSDiscovery.h"

#include "Log/LogCenter.h"
#include "Log/Redaction.h"
#include "Onvif/MiniXML.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr const char* kGroup = "239.255.255.250";
constexpr std::uint16_t kPort = 3702;
constexpr int kRounds = 3;
constexpr double kRoundPause = 0.35;
constexpr int kReceiveBuffer = 65536;

const QString kMulticastTag = QStringLiteral("组播");
const QString kUnicastTag = QStringLiteral("单播");

sockaddr_in endpoint(in_addr_t address, std::uint16_t port)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    return target;
}

void sendTo(int sock, const QByteArray& bytes, in_addr_t address)
{
    const sockaddr_in target = endpoint(address, kPort);
    ::sendto(sock, bytes.constData(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
}

QStringList splitList(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

}  // namespace

QString WSDiscovery::buildProbe()
{
    const QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<soap:Envelope\n"
               "  xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"\n"
               "  xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\"\n"
               "  xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"\n"
               "  xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">\n"
               "  <soap:Header>\n"
               "    <wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</wsa:Action>\n"
               "    <wsa:MessageID>urn:uuid:%1</wsa:MessageID>\n"
               "    <wsa:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To>\n"
               "  </soap:Header>\n"
               "  <soap:Body>\n"
               "    <wsd:Probe>\n"
               "      <wsd:Types>dn:NetworkVideoTransmitter</wsd:Types>\n"
               "    </wsd:Probe>\n"
               "  </soap:Body>\n"
               "</soap:Envelope>")
        .arg(messageId);
}

std::optional<OnvifDevice> WSDiscovery::parseProbeMatch(const QByteArray& datagram)
{
    const std::optional<MiniXML::Element> root = MiniXML::parse(datagram);
    if (!root)
        return std::nullopt;
    const MiniXML::Element* match = MiniXML::first(*root, QStringLiteral("ProbeMatch"));
    if (!match)
        return std::nullopt;  // e.g. a Probe, our own looped back
    OnvifDevice device;
    device.xAddrs = splitList(MiniXML::firstText(*match, QStringLiteral("XAddrs")));
    if (device.xAddrs.isEmpty())
        return std::nullopt;
    device.serviceURL = device.xAddrs.constFirst();
    const QUrl url(device.serviceURL, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty())
        device.ip = url.host();
    device.scopes = splitList(MiniXML::firstText(*match, QStringLiteral("Scopes")));
    device.types = splitList(MiniXML::firstText(*match, QStringLiteral("Types")));
    device.metadataVersion = MiniXML::firstText(*match, QStringLiteral("MetadataVersion"));
    return device;
}

QStringList WSDiscovery::localIPv4Interfaces() const
{
    return DiscoveryInterfaces::usableAddresses(m_options.interfaceFilter);
}

QList<OnvifDevice> WSDiscovery::probe(double timeout) const
{
    LogCenter& log = LogCenter::shared();
    const QStringList interfaces = localIPv4Interfaces();
    log.debug(kMulticastTag, QStringLiteral("本机 IPv4 接口：")
                                 + (interfaces.isEmpty() ? QStringLiteral("无（用默认路由）") : interfaces.join(QStringLiteral(", "))));

    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        log.error(kMulticastTag, QStringLiteral("无法创建 UDP socket（errno=%1）").arg(errno));
        return {};
    }
    const int on = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    const sockaddr_in local = endpoint(htonl(INADDR_ANY), kPort);
    if (::bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        log.warn(kMulticastTag, QStringLiteral("绑定 3702 失败（errno=%1），可能收不到组播响应").arg(errno));

    const in_addr_t group = inet_addr(kGroup);
    std::vector<in_addr_t> outgoing;
    for (const QString& address : interfaces)
        outgoing.push_back(inet_addr(address.toLatin1().constData()));
    const std::vector<in_addr_t> joinOn = outgoing.empty() ? std::vector<in_addr_t>{htonl(INADDR_ANY)} : outgoing;
    for (in_addr_t interface : joinOn) {
        ip_mreq membership{};
        membership.imr_multiaddr.s_addr = group;
        membership.imr_interface.s_addr = interface;
        ::setsockopt(sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership);
    }

    const QByteArray bytes = buildProbe().toUtf8();
    for (int round = 0; round < kRounds; ++round) {
        if (outgoing.empty())
            sendTo(sock, bytes, group);
        for (in_addr_t interface : outgoing) {
            in_addr chosen{};
            chosen.s_addr = interface;
            ::setsockopt(sock, IPPROTO_IP, IP_MULTICAST_IF, &chosen, sizeof chosen);
            sendTo(sock, bytes, group);
        }
        if (round + 1 < kRounds)
            std::this_thread::sleep_for(std::chrono::duration<double>(kRoundPause * m_options.timeScale));
    }
    log.debug(kMulticastTag, QStringLiteral("已发送 %1 轮 Probe（%2 个接口）").arg(kRounds).arg(interfaces.size()));

    QList<OnvifDevice> devices = collect(sock, timeout, kMulticastTag);
    ::close(sock);
    return devices;
}

QList<OnvifDevice> WSDiscovery::probeUnicast(const QStringList& hosts, double timeout) const
{
    if (hosts.isEmpty())
        return {};
    const QByteArray bytes = buildProbe().toUtf8();
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return {};
    for (const QString& host : hosts) {
        const in_addr_t address = inet_addr(host.toLatin1().constData());
        if (address != INADDR_NONE)
            sendTo(sock, bytes, address);
    }
    QList<OnvifDevice> devices = collect(sock, timeout, kUnicastTag);
    ::close(sock);
    return devices;
}

QList<OnvifDevice> WSDiscovery::collect(int sock, double timeout, const QString& tag)
{
    QList<OnvifDevice> devices;
    if (timeout <= 0)
        return devices;
    timeval wait{};
    wait.tv_usec = 200 * 1000;
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    std::vector<char> buffer(kReceiveBuffer);
    while (Clock::now() < deadline) {
        const ssize_t received = ::recv(sock, buffer.data(), buffer.size(), 0);
        if (received < 1)
            continue;
        std::optional<OnvifDevice> device =
            parseProbeMatch(QByteArray::fromRawData(buffer.data(), static_cast<qsizetype>(received)));
        if (!device)
            continue;
        const bool known = std::any_of(devices.cbegin(), devices.cend(),
                                       [&](const OnvifDevice& d) { return d.ip == device->ip; });
        if (known)
            continue;
        LogCenter::shared().info(tag, QStringLiteral("收到 ProbeMatch：%1 → %2").arg(device->ip, Redaction::mask(device->serviceURL)));
        devices.append(*device);
    }
    return devices;
}
