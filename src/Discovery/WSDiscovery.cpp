/*
 * Sends WS-Discovery Probe messages for network video transmitters and turns the ProbeMatch
 * answers into OnvifDevice records. probe joins the multicast group on each usable interface,
 * sends kRounds rounds of the probe out of each one, and then hands the socket to collect.
 * probeUnicast instead fills an Outbox with one target per parseable host, and collect sends it
 * without blocking while it listens. collect polls in slices of StopFlag::kSlice so a stop takes
 * effect quickly, parses each datagram, picks a service address from the receiving interface's
 * subnets when several XAddrs are listed, and keeps the first answer per ip. Each socket is closed
 * by the function that opened it, once collect returns.
 */
#include "Discovery/WSDiscovery.h"

#include "Core/TextTrim.h"

#include "Log/LogCenter.h"
#include "Log/Redaction.h"
#include "Onvif/MiniXML.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The WS-Discovery multicast group and port; probe binds its socket to kPort so that answers sent
// to that port reach it.
constexpr const char* kGroup = "239.255.255.250";
constexpr std::uint16_t kPort = 3702;
// Several rounds with a pause between them, scaled by timeScale, because UDP may drop any single
// datagram.
constexpr int kRounds = 3;
constexpr double kRoundPause = 0.35;
// Bytes read per datagram; recvmsg truncates a longer datagram to this size.
constexpr int kReceiveBuffer = 65536;

// Log tags that keep multicast and unicast results apart; collect receives one of them and uses it
// for its log lines.
const QString kMulticastTag = QStringLiteral("组播");
const QString kUnicastTag = QStringLiteral("单播");

// Builds an IPv4 socket address. address must already be in network byte order; port is given in
// host order and converted here.
sockaddr_in endpoint(in_addr_t address, std::uint16_t port)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    return target;
}

// Never blocks: a datagram towards a host whose address is still being resolved holds
// socket buffer space, and a blocking send would stall behind it.
ssize_t sendTo(int sock, const QByteArray& bytes, in_addr_t address)
{
    const sockaddr_in target = endpoint(address, kPort);
    return ::sendto(sock, bytes.constData(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&target),
                    sizeof target);
}

// One received datagram with where it came from.
struct Datagram {
    qsizetype size = -1;  // -1: nothing was waiting
    QString sender;
    int interfaceIndex = 0;  // 0: unknown
};

// Reads one datagram without waiting. It also returns the sender and, when IP_PKTINFO is enabled
// on the socket (collect does this), the index of the interface the datagram arrived on.
Datagram receive(int sock, std::vector<char>& buffer)
{
    sockaddr_in from{};
    iovec part{buffer.data(), buffer.size()};
    // Sized and aligned for exactly one in_pktinfo control message.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    Datagram datagram;
    const ssize_t received = ::recvmsg(sock, &message, MSG_DONTWAIT);
    // Both an empty queue (EAGAIN) and a real error leave size at -1, which collect skips.
    if (received < 0)
        return datagram;
    datagram.size = received;
    char text[INET_ADDRSTRLEN] = {};
    // The sender stays empty unless the kernel filled in a full IPv4 address; XAddrChoice::choose
    // then skips its sender test.
    if (message.msg_namelen >= sizeof from && from.sin_family == AF_INET
        && inet_ntop(AF_INET, &from.sin_addr, text, sizeof text))
        datagram.sender = QString::fromLatin1(text);
    // Walks every control message; the last IP_PKTINFO seen sets the interface index, which stays
    // 0 if none arrived.
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            datagram.interfaceIndex = info.ipi_ifindex;
        }
    }
    return datagram;
}

// The IPv4 subnets of the interface with the given index.
QList<XAddrChoice::Subnet> subnetsOf(int interfaceIndex)
{
    QList<XAddrChoice::Subnet> subnets;
    char name[IF_NAMESIZE] = {};
    // Index 0 (unknown) or an interface that no longer exists yields no subnets, so choose falls
    // back to its later rules.
    if (interfaceIndex <= 0 || !::if_indextoname(static_cast<unsigned>(interfaceIndex), name))
        return subnets;
    // Matches by name, so an interface that DiscoveryInterfaces::all lists several times
    // contributes one subnet per entry.
    for (const DiscoveryInterfaces::Interface& interface : DiscoveryInterfaces::all()) {
        if (interface.name == QString::fromLocal8Bit(name))
            subnets << XAddrChoice::subnet(interface.address, interface.netmask);
    }
    return subnets;
}

QString hostOf(const QString& address)
{
    // StrictMode rejects malformed URLs, and the host is empty for them.
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() ? url.host() : QString();
}

// Each item cut to a record's length: no real scope or address comes near it, and names
// taken from them reach the scan sheet and the device list.
QStringList splitList(const QString& text)
{
    // XAddrs, Scopes and Types are whitespace-separated lists; runs of whitespace and leading or
    // trailing space produce no empty items.
    QStringList items = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (QString& item : items)
        item = capRecordText(item);
    return items;
}

}  // namespace

QString WSDiscovery::buildProbe()
{
    // A fresh uppercase UUID on each call; probe and probeUnicast each build one message and send
    // the same bytes in every datagram.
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
    // Anything that is not well-formed XML is ignored.
    if (!root)
        return std::nullopt;
    const MiniXML::Element* match = MiniXML::first(*root, QStringLiteral("ProbeMatch"));
    if (!match)
        return std::nullopt;  // e.g. a Probe, our own looped back
    OnvifDevice device;
    device.xAddrs = splitList(MiniXML::firstText(*match, QStringLiteral("XAddrs")));
    // A match without any XAddr gives no way to reach the device, so it is dropped.
    if (device.xAddrs.isEmpty())
        return std::nullopt;
    // Starts with the first XAddr; collect may re-point it through chooseServiceAddress when
    // several are listed.
    device.serviceURL = device.xAddrs.constFirst();
    device.ip = hostOf(device.serviceURL);
    device.scopes = splitList(MiniXML::firstText(*match, QStringLiteral("Scopes")));
    device.types = splitList(MiniXML::firstText(*match, QStringLiteral("Types")));
    device.metadataVersion = capRecordText(MiniXML::firstText(*match, QStringLiteral("MetadataVersion")));
    return device;
}

bool WSDiscovery::chooseServiceAddress(OnvifDevice& device, const XAddrChoice::Origin& origin)
{
    // choose returns -1 only for an empty list, and in that case the device is left unchanged.
    const qsizetype chosen = XAddrChoice::choose(device.xAddrs, origin);
    if (chosen < 0)
        return false;
    device.serviceURL = device.xAddrs[chosen];
    device.ip = hostOf(device.serviceURL);
    // Example: XAddrs list a link-local URL, then a 192.168 one, and the answer came from the
    // 192.168 host: chosen is 1, so the result is true. If chosen is 0, the result is false, but
    // serviceURL and ip are still re-set.
    return chosen > 0;
}

QStringList WSDiscovery::localIPv4Interfaces() const
{
    // Applies the options' interface filter; an empty list makes probe send by the default route
    // instead.
    return DiscoveryInterfaces::usableAddresses(m_options.interfaceFilter);
}

// Unicast datagrams still to go out, in order.
struct WSDiscovery::Outbox {
    // The probe bytes, the targets in network byte order, and the index of the next target to
    // send. next only grows, so each target is tried once, unless the buffer was full.
    QByteArray bytes;
    std::vector<in_addr_t> targets;
    size_t next = 0;

    bool empty() const { return next >= targets.size(); }
    // Sends until done or the socket buffer is full; true when anything went out.
    bool flush(int sock)
    {
        bool sent = false;
        while (!empty()) {
            // Only a full send buffer stops the loop and keeps next, so that host is retried at
            // the next flush; any other error skips the host.
            if (sendTo(sock, bytes, targets[next]) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;  // room again once earlier datagrams have left or been dropped
            ++next;  // sent, or failed for good: either way this host is done
            sent = true;
        }
        return sent;
    }
};

QList<OnvifDevice> WSDiscovery::probe(double timeout) const
{
    LogCenter& log = LogCenter::shared();
    const QStringList interfaces = localIPv4Interfaces();
    log.debug(kMulticastTag, QStringLiteral("本机 IPv4 接口：")
                                 + (interfaces.isEmpty() ? QStringLiteral("无（用默认路由）") : interfaces.join(QStringLiteral(", "))));

    // SOCK_CLOEXEC keeps the socket from being inherited by child processes.
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        log.error(kMulticastTag, QStringLiteral("无法创建 UDP socket（errno=%1）").arg(errno));
        return {};
    }
    // Address and port reuse are set so the bind to 3702 can share the port with other sockets
    // that set them too.
    const int on = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    const sockaddr_in local = endpoint(htonl(INADDR_ANY), kPort);
    // A failed bind is only logged. The socket still gets an ephemeral port on its first send, so
    // replies addressed to that port can still arrive.
    if (::bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        log.warn(kMulticastTag, QStringLiteral("绑定 3702 失败（errno=%1），可能收不到组播响应").arg(errno));

    // Interface addresses, like the group, are in network byte order, as inet_addr returns them.
    const in_addr_t group = inet_addr(kGroup);
    std::vector<in_addr_t> outgoing;
    for (const QString& address : interfaces)
        outgoing.push_back(inet_addr(address.toLatin1().constData()));
    // With no usable interface, the membership is joined on INADDR_ANY, so the kernel picks the
    // interface by route.
    const std::vector<in_addr_t> joinOn = outgoing.empty() ? std::vector<in_addr_t>{htonl(INADDR_ANY)} : outgoing;
    for (in_addr_t interface : joinOn) {
        ip_mreq membership{};
        membership.imr_multiaddr.s_addr = group;
        membership.imr_interface.s_addr = interface;
        ::setsockopt(sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership);
    }

    const QByteArray bytes = buildProbe().toUtf8();
    // Each round sends once by the default route when no interface is known; otherwise it sends
    // once per interface, choosing the outgoing interface with IP_MULTICAST_IF before each send.
    for (int round = 0; round < kRounds; ++round) {
        if (outgoing.empty())
            sendTo(sock, bytes, group);
        for (in_addr_t interface : outgoing) {
            in_addr chosen{};
            chosen.s_addr = interface;
            ::setsockopt(sock, IPPROTO_IP, IP_MULTICAST_IF, &chosen, sizeof chosen);
            sendTo(sock, bytes, group);
        }
        // There is no pause after the last round. A stop during a pause ends the sending early;
        // collect then returns at once because it checks the flag before anything else.
        if (round + 1 < kRounds && !m_options.stop.sleepFor(kRoundPause * m_options.timeScale))
            break;
    }
    log.debug(kMulticastTag, QStringLiteral("已发送 %1 轮 Probe（%2 个接口）").arg(kRounds).arg(interfaces.size()));

    // Answers that arrived during the send rounds are waiting in the socket and are read here.
    QList<OnvifDevice> devices = collect(sock, timeout, kMulticastTag);
    ::close(sock);
    return devices;
}

QList<OnvifDevice> WSDiscovery::probeUnicast(const QStringList& hosts, double timeout) const
{
    if (hosts.isEmpty())
        return {};
    Outbox outbox;
    outbox.bytes = buildProbe().toUtf8();
    for (const QString& host : hosts) {
        const in_addr_t address = inet_addr(host.toLatin1().constData());
        if (address != INADDR_NONE)
            outbox.targets.push_back(address);
    }
    // No bind is done: the kernel assigns a port on the first send, and unicast answers come back
    // to it.
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return {};
    // collect sends the outbox while it listens, so a long host list does not stall on a full send
    // buffer.
    QList<OnvifDevice> devices = collect(sock, timeout, kUnicastTag, &outbox);
    ::close(sock);
    return devices;
}

QList<OnvifDevice> WSDiscovery::collect(int sock, double timeout, const QString& tag, Outbox* outbox) const
{
    QList<OnvifDevice> devices;
    // A non-positive timeout returns at once, without sending anything from the outbox.
    if (timeout <= 0)
        return devices;
    // Asks the kernel to attach the arrival interface to each datagram; receive reads it into
    // interfaceIndex.
    const int on = 1;
    ::setsockopt(sock, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);

    using Clock = std::chrono::steady_clock;
    // The listening period restarts after each flush that sent something, so the deadline lies
    // timeout seconds after the last datagram left.
    const auto listening = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    auto deadline = Clock::now() + listening;
    if (outbox && outbox->flush(sock))
        deadline = Clock::now() + listening;
    std::vector<char> buffer(kReceiveBuffer);
    QHash<int, QList<XAddrChoice::Subnet>> subnets;  // by interface index
    while (!m_options.stop.requested()) {
        // While datagrams remain unsent, the deadline is ignored and the poll also watches for
        // writability.
        const bool sending = outbox && !outbox->empty();
        const auto now = Clock::now();
        if (!sending && now >= deadline)
            break;
        // Each poll waits at most one kSlice, so the stop flag is checked often. The added
        // millisecond keeps a sub-millisecond remainder, which truncates to 0, from turning into a
        // run of zero-timeout polls.
        const auto wait = sending ? StopFlag::kSlice
                                  : std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                                 std::chrono::milliseconds(1),
                                             StopFlag::kSlice);
        pollfd ready{sock, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        // An interrupted poll is retried; any other poll error ends collection with the devices
        // found so far.
        if (::poll(&ready, 1, static_cast<int>(wait.count())) < 0 && errno != EINTR)
            break;
        if (sending && (ready.revents & POLLOUT) && outbox->flush(sock))
            deadline = Clock::now() + listening;  // listen for the full time after the last send
        // After EINTR, revents is still 0, so the loop simply goes round again.
        if (!(ready.revents & POLLIN))
            continue;
        const Datagram datagram = receive(sock, buffer);
        // Empty datagrams and the nothing-waiting case (size -1) are skipped.
        if (datagram.size < 1)
            continue;
        std::optional<OnvifDevice> device =
            parseProbeMatch(QByteArray::fromRawData(buffer.data(), static_cast<qsizetype>(datagram.size)));
        if (!device)
            continue;
        if (device->xAddrs.size() > 1) {
            // Subnets are looked up once per interface index and cached, including the empty
            // result for index 0.
            auto known = subnets.find(datagram.interfaceIndex);
            if (known == subnets.end())
                known = subnets.insert(datagram.interfaceIndex, subnetsOf(datagram.interfaceIndex));
            chooseServiceAddress(*device, {datagram.sender, known.value()});
        }
        // Only the first answer per ip is kept; repeated answers from one device are expected,
        // since probe sends several rounds.
        const bool seen = std::any_of(devices.cbegin(), devices.cend(),
                                      [&](const OnvifDevice& d) { return d.ip == device->ip; });
        if (seen)
            continue;
        LogCenter& log = LogCenter::shared();
        // serviceURL is masked with Redaction before it is logged.
        log.info(tag, QStringLiteral("收到 ProbeMatch：%1 → %2").arg(device->ip, Redaction::mask(device->serviceURL)));
        if (device->xAddrs.size() > 1) {
            log.info(tag, QStringLiteral("%1 列出 %2 个服务地址，选用 %3（应答来自 %4）")
                              .arg(device->ip, QString::number(device->xAddrs.size()),
                                   Redaction::mask(device->serviceURL),
                                   datagram.sender.isEmpty() ? QStringLiteral("?") : datagram.sender));
        }
        devices.append(*device);
    }
    return devices;
}
