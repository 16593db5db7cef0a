/*
 * Picks one XAddr by parsing each host as an IPv4 address in host byte order, then trying three
 * tests in turn: equal to the sender's address, inside a subnet of the interface the answer
 * arrived on, or simply any IPv4 address that is not link-local.
 */
#include "Discovery/XAddrChoice.h"

#include <QUrl>

#include <optional>

#include <arpa/inet.h>

namespace XAddrChoice {

namespace {

std::optional<std::uint32_t> ipv4(const QString& text)
{
    in_addr parsed{};
    // Names, IPv6 hosts and empty text give nothing, so such entries never pass any test.
    if (text.isEmpty() || ::inet_pton(AF_INET, text.toLatin1().constData(), &parsed) != 1)
        return std::nullopt;
    return ntohl(parsed.s_addr);
}

QString hostOf(const QString& xAddr)
{
    const QUrl url(xAddr, QUrl::StrictMode);
    return url.isValid() ? url.host() : QString();
}

bool isLinkLocal(std::uint32_t address)
{
    return (address >> 16) == 0xA9FE;  // 169.254.0.0/16
}

}  // namespace

Subnet subnet(const QString& address, const QString& netmask)
{
    const std::optional<std::uint32_t> a = ipv4(address);
    const std::optional<std::uint32_t> m = ipv4(netmask);
    if (!a || !m)
        return {};
    return {*a, *m};
}

qsizetype choose(const QStringList& xAddrs, const Origin& origin)
{
    if (xAddrs.isEmpty())
        return -1;
    QList<std::optional<std::uint32_t>> hosts;
    for (const QString& xAddr : xAddrs)
        hosts << ipv4(hostOf(xAddr));

    if (const std::optional<std::uint32_t> sender = ipv4(origin.sender)) {
        for (qsizetype i = 0; i < hosts.size(); ++i) {
            if (hosts[i] == sender)
                return i;
        }
    }
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        for (const Subnet& net : origin.subnets) {
            if (hosts[i] && net.mask != 0 && !isLinkLocal(*hosts[i])
                && (*hosts[i] & net.mask) == (net.address & net.mask))
                return i;
        }
    }
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        if (hosts[i] && !isLinkLocal(*hosts[i]))
            return i;
    }
    // When no entry passes any test, the first entry is used, whatever it is.
    return 0;
}

}  // namespace XAddrChoice
