/*
 * Finds hosts on the local /24 with open camera ports using non-blocking TCP connects. A subnet
 * scan first learns which neighbours are live by sending empty UDP datagrams and reading the
 * kernel neighbour table, then connects to port 554 on those hosts and probes only the responders
 * on the hint ports. All connects of a batch run at once and are polled in short slices so a stop
 * request takes effect quickly. Static helpers supply the hint table, guessed ONVIF service URLs,
 * private-prefix detection and sorting by the last address number.
 */
#include "Discovery/PortScanner.h"

#include <QFile>
#include <QHash>
#include <QMap>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Host numbers 1 to 254 under a three-number prefix; .0 and .255 are never probed.
constexpr int kMaxHost = 254;
// Seconds, multiplied by timeScale: 0.6 s at scale 1.0, 0.06 s at 0.1.
constexpr double kWakePause = 0.6;
// Small batches keep open sockets at hosts × ports, e.g. 10 × 3 = 30 in the second phase.
constexpr int kSubnetBatch = 10;
constexpr double kFirstPhaseTimeout = 2.5;
constexpr double kSecondPhaseTimeout = 2.0;
constexpr double kDefaultTimeout = 2.5;
constexpr int kDefaultBatch = 32;
constexpr unsigned kNeighbourComplete = 0x2;  // ATF_COM

// The hint ports in ascending order, whatever the order of the hint table.
QList<std::uint16_t> sortedHintPorts()
{
    QList<std::uint16_t> ports;
    for (const PortScanner::PortHint& hint : PortScanner::portHints())
        ports << hint.port;
    std::sort(ports.begin(), ports.end());
    return ports;
}

std::optional<in_addr_t> parseAddress(const QString& ip)
{
    const in_addr_t address = inet_addr(ip.toLatin1().constData());
    if (address == INADDR_NONE)
        return std::nullopt;
    return address;
}

// One connect still in progress; its descriptor is owned here and must be closed on every path.
struct Pending {
    int fd;
    QString ip;
    std::uint16_t port;
};

QStringList wholeSubnet(const QString& prefix, const QSet<QString>& leaveOut)
{
    QStringList ips;
    for (int i = 1; i <= kMaxHost; ++i) {
        const QString ip = prefix + QLatin1Char('.') + QString::number(i);
        if (!leaveOut.contains(ip))
            ips << ip;
    }
    return ips;
}

}  // namespace

const QList<PortScanner::PortHint>& PortScanner::portHints()
{
    // Order matters: hint() and onvifServiceURL return the first row whose port is open.
    static const QList<PortHint> hints{
        {2020, "/onvif/service", "TP-Link", "/stream1"},
        {8888, "/onvif/device_service", "萤石/海康家用", "/H.264"},
        {8000, "/onvif/device_service", "海康/大华 ZEV", "/Streaming/Channels/101"},
    };
    return hints;
}

const QList<std::uint16_t>& PortScanner::onvifPorts()
{
    // 554 first, then the hint ports ascending: {554, 2020, 8000, 8888}.
    static const QList<std::uint16_t> ports = QList<std::uint16_t>{554} + sortedHintPorts();
    return ports;
}

const QList<std::uint16_t>& PortScanner::secondaryPorts()
{
    static const QList<std::uint16_t> ports = sortedHintPorts();
    return ports;
}

PortScanner::PortScanner(Options options, QList<std::uint16_t> ports)
    : m_options(std::move(options)), m_ports(std::move(ports))
{
}

// Candidate selection: neighbours marked complete, minus this machine's addresses and the excluded
// ones.
QList<PortScanner::PortHit> PortScanner::scanLocalSubnet(const QSet<QString>& excluding) const
{
    const std::optional<QString> prefix = localSubnetPrefix();
    if (!prefix)
        return {};
    const QSet<QString> leaveOut = localIPv4Addresses() | excluding;
    QStringList candidates = (activeHosts(*prefix) - leaveOut).values();
    // With fewer than two live neighbours the table is not trusted and all 254 addresses (minus
    // leaveOut) are scanned instead.
    if (candidates.size() < 2)
        candidates = wholeSubnet(*prefix, leaveOut);
    else
        sortByHost(candidates);
    return scanLocalSubnet(candidates);
}

QList<PortScanner::PortHit> PortScanner::scanLocalSubnet(const QStringList& candidates) const
{
    const double scale = m_options.timeScale;
    // Phase one tries only port 554 with 2.5 s × timeScale per batch.
    const QList<PortHit> first = scan(candidates, QList<std::uint16_t>{554}, kSubnetBatch, kFirstPhaseTimeout * scale);
    // No responder or a stop means phase two is skipped and phase one's hits are returned as they
    // are.
    if (first.isEmpty() || m_options.stop.requested())
        return first;
    QStringList responders;
    for (const PortHit& hit : first)
        responders << hit.ip;
    // Phase two tries the hint ports only on hosts that answered on 554.
    const QList<PortHit> second = scan(responders, secondaryPorts(), kSubnetBatch, kSecondPhaseTimeout * scale);

    // Combines both phases per IP: a host with 554 in phase one and 2020 in phase two ends up as
    // {554, 2020}.
    QMap<QString, QList<std::uint16_t>> merged;
    for (const QList<PortHit>* phase : {&first, &second}) {
        for (const PortHit& hit : *phase)
            merged[hit.ip] += hit.ports;
    }
    QList<PortHit> hits;
    for (auto it = merged.begin(); it != merged.end(); ++it) {
        QList<std::uint16_t> ports = it.value();
        std::sort(ports.begin(), ports.end());
        hits.append({it.key(), ports});
    }
    // The stable sort by last number leaves hosts with equal last numbers in QMap's text order.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const PortHit& a, const PortHit& b) { return ipSortKey(a.ip) < ipSortKey(b.ip); });
    return hits;
}

// Each unset argument falls back: the scanner's own ports, batches of 32, and 2.5 s × timeScale
// per batch.
QList<PortScanner::PortHit> PortScanner::scan(const QStringList& ips, std::optional<QList<std::uint16_t>> ports,
                                              std::optional<int> batchSize, std::optional<double> timeout) const
{
    const QList<std::uint16_t> portList = ports.value_or(m_ports);
    // A batch size of zero or less is raised to 1 so the loop always advances.
    const int batch = std::max(1, batchSize.value_or(kDefaultBatch));
    const double wait = timeout.value_or(kDefaultTimeout * m_options.timeScale);
    QList<PortHit> hits;
    // A stop is checked only between batches; a batch in progress watches the flag itself.
    for (qsizetype start = 0; start < ips.size() && !m_options.stop.requested(); start += batch)
        hits += scanBatch(ips.mid(start, batch), portList, wait);
    std::stable_sort(hits.begin(), hits.end(), [](const PortHit& a, const PortHit& b) { return a.ip < b.ip; });
    return hits;
}

// Starts a non-blocking connect for every IP and port at once, then polls them together until all
// finish, the timeout passes or a stop is requested; only connects that complete without error
// count as open.
QList<PortScanner::PortHit> PortScanner::scanBatch(const QStringList& ips, const QList<std::uint16_t>& ports,
                                                   double timeout) const
{
    QMap<QString, QList<std::uint16_t>> open;
    std::vector<Pending> pending;
    for (const QString& ip : ips) {
        const std::optional<in_addr_t> address = parseAddress(ip);
        // Unparseable IPs are skipped, so they appear in no hit.
        if (!address)
            continue;
        for (std::uint16_t port : ports) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                continue;
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            sockaddr_in target{};
            target.sin_family = AF_INET;
            target.sin_port = htons(port);
            target.sin_addr.s_addr = *address;
            // A connect can succeed at once, for example to a local address; that port counts as
            // open without polling.
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
                open[ip] << port;
                ::close(fd);
            } else if (errno == EINPROGRESS) {
                // EINPROGRESS is the normal answer of a non-blocking connect; any other error
                // means the port is treated as closed.
                pending.push_back({fd, ip, port});
            } else {
                ::close(fd);
            }
        }
    }

    using Clock = std::chrono::steady_clock;
    // One deadline for the whole batch, not per connect.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    std::vector<pollfd> fds;
    while (!pending.empty() && !m_options.stop.requested()) {
        // Recomputed each round, so the total wait never exceeds the timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        fds.clear();
        for (const Pending& p : pending)
            fds.push_back({p.fd, POLLOUT, 0});
        // Short waits, so that a stop is seen while connects are still out.
        const long long wait = std::clamp<long long>(left, 1, StopFlag::kSlice.count());
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait));
        // An interrupted poll just starts another round; any other poll error abandons the
        // remaining connects.
        if (ready < 0 && errno != EINTR)
            break;
        // Zero means the slice ended with no change; the loop re-checks the deadline and the stop
        // flag.
        if (ready < 1)
            continue;
        std::vector<Pending> still;
        for (size_t i = 0; i < pending.size(); ++i) {
            // fds was built from pending in the same order, so index i refers to the same socket
            // in both.
            if (fds[i].revents == 0) {
                still.push_back(pending[i]);
                continue;
            }
            int error = 0;
            socklen_t length = sizeof error;
            // A finished non-blocking connect reports its result through SO_ERROR; zero means it
            // connected.
            if (::getsockopt(pending[i].fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                open[pending[i].ip] << pending[i].port;
            ::close(pending[i].fd);
        }
        pending.swap(still);
    }
    // Connects still pending at the deadline or a stop are closed and count as closed ports.
    for (const Pending& p : pending)
        ::close(p.fd);

    QList<PortHit> hits;
    for (auto it = open.begin(); it != open.end(); ++it) {
        QList<std::uint16_t> sorted = it.value();
        std::sort(sorted.begin(), sorted.end());
        hits.append({it.key(), sorted});
    }
    return hits;
}

// Wakes the kernel's neighbour resolution for every address of the prefix, waits briefly, then
// returns the addresses the neighbour table lists as complete.
QSet<QString> PortScanner::activeHosts(const QString& prefix) const
{
    for (int i = 1; i <= kMaxHost && !m_options.stop.requested(); ++i) {
        const std::optional<in_addr_t> address = parseAddress(prefix + QLatin1Char('.') + QString::number(i));
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (!address || fd < 0) {
            if (fd >= 0)
                ::close(fd);
            // An address that fails to parse or a failed socket skips only that host.
            continue;
        }
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(9);  // discard: only the neighbour lookup matters
        target.sin_addr.s_addr = *address;
        ::sendto(fd, "", 0, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&target), sizeof target);
        ::close(fd);
    }
    // sleepFor returning false ends the call with an empty set, without reading the table.
    if (!m_options.stop.sleepFor(kWakePause * m_options.timeScale))
        return {};

    QFile table(m_options.neighbourTablePath);
    if (!table.open(QIODevice::ReadOnly))
        return {};
    return parseNeighbourTable(table.readAll(), prefix);
}

QSet<QString> PortScanner::parseNeighbourTable(const QByteArray& text, const QString& prefix)
{
    QSet<QString> hosts;
    // The trailing dot stops prefix "192.168.1" from matching "192.168.10.x".
    const QByteArray wanted = prefix.toLatin1() + '.';
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {  // the first line is the column header
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 3 || !fields[0].startsWith(wanted))
            continue;
        bool ok = false;
        // Flags are hex text; base 16 accepts the leading 0x.
        const unsigned flags = fields[2].toUInt(&ok, 16);
        if (ok && (flags & kNeighbourComplete) && parseAddress(QString::fromLatin1(fields[0])))
            hosts.insert(QString::fromLatin1(fields[0]));
    }
    return hosts;
}

std::optional<QString> PortScanner::localSubnetPrefix() const
{
    // The first usable interface with a private address decides the prefix; public addresses are
    // passed over.
    for (const QString& address : DiscoveryInterfaces::usableAddresses(m_options.interfaceFilter)) {
        if (std::optional<QString> prefix = privatePrefix(address))
            return prefix;
    }
    return std::nullopt;
}

std::optional<QString> PortScanner::privatePrefix(const QString& address)
{
    const std::optional<in_addr_t> parsed = parseAddress(address);
    const QStringList parts = address.split(u'.', Qt::SkipEmptyParts);
    // Both checks are needed: inet_addr also accepts shortened forms such as "10.1", which the
    // split into four parts rejects.
    if (!parsed || parts.size() != 4)
        return std::nullopt;
    const std::uint32_t host = ntohl(*parsed);
    const bool isPrivate = (host >> 16) == 0xC0A8      // 192.168.0.0/16
                           || (host >> 24) == 10         // 10.0.0.0/8
                           || (host >> 20) == 0xAC1;     // 172.16.0.0/12
    if (!isPrivate)
        return std::nullopt;
    return parts.mid(0, 3).join(u'.');
}

QSet<QString> PortScanner::localIPv4Addresses()
{
    QSet<QString> addresses;
    // Every interface's address, with no filter, so addresses on skipped interfaces are excluded
    // from scans too.
    for (const DiscoveryInterfaces::Interface& interface : DiscoveryInterfaces::all())
        addresses.insert(interface.address);
    return addresses;
}

int PortScanner::ipSortKey(const QString& ip)
{
    const QStringList parts = ip.split(u'.', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return 0;
    bool ok = false;
    const int key = parts.constLast().toInt(&ok);
    return ok ? key : 0;
}

void PortScanner::sortByHost(QStringList& ips)
{
    // Stable, so addresses sharing a last number keep their earlier order.
    std::stable_sort(ips.begin(), ips.end(),
                     [](const QString& a, const QString& b) { return ipSortKey(a) < ipSortKey(b); });
}

std::optional<PortScanner::PortHint> PortScanner::hint(const QList<std::uint16_t>& ports)
{
    // The first row in table order wins, not the lowest port.
    for (const PortHint& row : portHints()) {
        if (ports.contains(row.port))
            return row;
    }
    return std::nullopt;
}

std::optional<QString> PortScanner::onvifServiceURL(const QString& ip, const QList<std::uint16_t>& ports)
{
    const std::optional<PortHint> row = hint(ports);
    if (!row)
        return std::nullopt;
    return QStringLiteral("http://") + ip + QLatin1Char(':') + QString::number(row->port)
           + QString::fromUtf8(row->servicePath);
}
