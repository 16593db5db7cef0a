/*
 * Exercises the port scanner's static helpers and one live scan: the hint table and the ONVIF
 * service URL built from open ports, host ordering by the last address part, private-prefix
 * detection, parsing of a kernel neighbour-table text, and a TCP scan against loopback sockets.
 * The helpers take plain lists and strings, so each case is checked directly. Only the scan test
 * opens real sockets, and it must bind and listen before scan() runs.
 */
#include "Discovery/PortScanner.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TEST(PortScannerHints, TableOrderDecides)
{
    // {8000, 8888} yields 8888 but {2020, 8000} yields 2020, so the hint table's order picks the
    // port, not its place in the list or its size. 554 alone has no hint.
    EXPECT_EQ(PortScanner::hint({8000, 8888})->port, 8888);
    EXPECT_EQ(PortScanner::hint({2020, 8000})->port, 2020);
    EXPECT_FALSE(PortScanner::hint({554}));
    // The URL takes the hinted port and the fixed device_service path. With only 554 open there is
    // no hint, and so no URL.
    EXPECT_EQ(PortScanner::onvifServiceURL("10.0.0.7", {554, 8000}), "http://10.0.0.7:8000/onvif/device_service");
    EXPECT_FALSE(PortScanner::onvifServiceURL("10.0.0.7", {554}));
    EXPECT_EQ(PortScanner::onvifPorts(), (QList<std::uint16_t>{554, 2020, 8000, 8888}));
    EXPECT_EQ(PortScanner::secondaryPorts(), (QList<std::uint16_t>{2020, 8000, 8888}));
}

TEST(PortScannerHints, HostOrderAndPrivateRanges)
{
    // The key is the last dotted part as a number. A non-numeric or empty address keys to 0.
    EXPECT_EQ(PortScanner::ipSortKey("192.168.1.20"), 20);
    EXPECT_EQ(PortScanner::ipSortKey("192.168.1.x"), 0);
    EXPECT_EQ(PortScanner::ipSortKey(""), 0);
    QStringList ips{"192.168.1.100", "192.168.1.20", "192.168.1.3"};
    // The key sorts numerically: 3 < 20 < 100. A text sort would put 100 before 20 and 3 last.
    PortScanner::sortByHost(ips);
    EXPECT_EQ(ips, (QStringList{"192.168.1.3", "192.168.1.20", "192.168.1.100"}));

    // Only 10.x, 172.16–172.31 and 192.168.x give their first three parts. 172.15 and 172.32 lie
    // just outside the 172 block, and a non-numeric or three-part address gives nothing.
    const std::pair<const char*, const char*> prefixes[] = {
        {"192.168.1.5", "192.168.1"}, {"10.77.0.1", "10.77.0"}, {"172.16.4.2", "172.16.4"},
        {"172.31.255.1", "172.31.255"}, {"172.32.0.1", ""}, {"172.15.0.1", ""},  // public 172s
        {"8.8.8.8", ""}, {"192.169.0.1", ""}, {"not.an.ip.addr", ""}, {"10.1.2", ""},
    };
    for (const auto& [address, prefix] : prefixes)
        EXPECT_EQ(PortScanner::privatePrefix(address).value_or(QString()), QString::fromUtf8(prefix)) << address;
}

TEST(PortScannerNeighbours, CompleteEntriesOfThePrefixOnly)
{
    // Only rows under the prefix whose flags carry the complete bit (0x2, 0x6) count. The 0x0 row,
    // the 10.77.1 row, the short row and the garbage line are dropped.
    const QByteArray table =
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "10.77.0.10       0x1         0x2         aa:bb:cc:dd:ee:01     *        eth0\n"
        "10.77.0.11       0x1         0x0         00:00:00:00:00:00     *        eth0\n"
        "10.77.0.12       0x1         0x6         aa:bb:cc:dd:ee:03     *        eth0\n"
        "10.77.1.13       0x1         0x2         aa:bb:cc:dd:ee:04     *        eth0\n"
        "10.77.0.1        0x1\n"
        "garbage\n\n";
    EXPECT_EQ(PortScanner::parseNeighbourTable(table, "10.77.0"), (QSet<QString>{"10.77.0.10", "10.77.0.12"}));
    EXPECT_TRUE(PortScanner::parseNeighbourTable("", "10.77.0").isEmpty());
}

// Loopback only: an open and a closed port on 127.0.0.1.
TEST(PortScannerScan, FindsOpenPortsInTextOrder)
{
    // Both ports on every address (the test namespace has loopback only); the closed one
    // is bound and never listens, so no test running beside this one can open it.
    const auto bindAnyPort = [](int socket) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t length = sizeof address;
        // Port 0 asks the kernel for a free port. getsockname reads back the one it picked, and 0
        // is returned on failure.
        if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return std::uint16_t(0);
        return ntohs(address.sin_port);
    };
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int refuser = ::socket(AF_INET, SOCK_STREAM, 0);
    const std::uint16_t open = bindAnyPort(listener);
    const std::uint16_t closed = bindAnyPort(refuser);
    ASSERT_NE(open, 0);
    ASSERT_NE(closed, 0);
    // Only the listener listens, so a connect to `closed` is refused while `open` accepts.
    ASSERT_EQ(::listen(listener, 16), 0);

    const PortScanner scanner;
    // Both 127.0.0.x hosts reach the wildcard-bound sockets through loopback, and "bogus" yields
    // nothing. The expected list puts .10 before .2, the order of their text.
    const QList<PortScanner::PortHit> hits =
        scanner.scan({"127.0.0.2", "bogus", "127.0.0.10"}, QList<std::uint16_t>{closed, open}, 0, 5.0);
    EXPECT_EQ(hits, (QList<PortScanner::PortHit>{{"127.0.0.10", {open}}, {"127.0.0.2", {open}}}));
    // An empty port list gives no hits.
    EXPECT_TRUE(scanner.scan({"127.0.0.1"}, QList<std::uint16_t>{}, 4, 1.0).isEmpty());
    ::close(listener);
    ::close(refuser);
}

}  // namespace
