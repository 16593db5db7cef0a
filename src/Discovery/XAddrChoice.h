#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// Which of the service addresses (XAddrs) a ProbeMatch lists to use. Cameras often list
// a link-local, stale or IPv6 address first; the host the answer came from, or one in
// the network it arrived on, is the one that answers.
namespace XAddrChoice {

struct Subnet {
    std::uint32_t address = 0;  // IPv4, host byte order
    std::uint32_t mask = 0;
    friend bool operator==(const Subnet&, const Subnet&) = default;
};

// Where a ProbeMatch came from: the sender's dotted address and the IPv4 subnets of the
// interface it arrived on (either may be empty when unknown).
struct Origin {
    QString sender;
    QList<Subnet> subnets;
};

// The index of the XAddr to use: the first whose host is the sender, else the first in
// one of the subnets, else the first IPv4 one that is not link-local; IPv6, link-local
// and named hosts only when nothing else is listed (then the first). -1 for an empty list.
qsizetype choose(const QStringList& xAddrs, const Origin& origin);

// A subnet from dotted address and netmask texts; mask 0 when either does not parse.
Subnet subnet(const QString& address, const QString& netmask);

}  // namespace XAddrChoice
