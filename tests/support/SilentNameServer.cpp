/*
 * Sets up a UDP socket on port 53 of a random 127.53.x.x address that reads queries but never
 * replies. It can bind-mount a resolv.conf naming that address over the system one inside a
 * private mount namespace, so lookups stall. hasQueryFor() drains arrived datagrams and remembers
 * every name asked, and dnsQueryName() pulls the first question's name out of one datagram.
 */
#include "support/SilentNameServer.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vtltest {

SilentNameServer::SilentNameServer()
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    // Port 53 of a loopback address nobody else here uses, so parallel tests each have one.
    for (int attempt = 0; attempt < 64; ++attempt) {
        // A random host part in 1..0xfffd keeps the address off both the all-zero and the all-ones
        // ends. Up to 64 tries are made before giving up with m_fd at -1.
        const quint32 host = QRandomGenerator::global()->bounded(1u, 0xfffeu);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        // For example, host 0x0102 gives 127.53.1.2.
        address.sin_addr.s_addr = htonl((127u << 24) | (53u << 16) | host);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
            m_address = QString::fromLatin1(text);
            return;
        }
    }
    ::close(m_fd);
    m_fd = -1;
}

SilentNameServer::~SilentNameServer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SilentNameServer::divertLookups(QString* why)
{
    // errno is read right after the failed step. `why` must not be null.
    const auto failed = [why](const char* step) {
        *why = QString::fromLatin1(step) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    };
    if (!isListening() || !m_dir.isValid()) {
        *why = QStringLiteral("no loopback port 53 or temporary folder to be had");
        return false;
    }
    // The resolver's longest wait for one try and the most tries: minutes in all.
    const QString conf = m_dir.filePath(QStringLiteral("resolv.conf"));
    writeFile(conf, "nameserver " + m_address.toLatin1() + "\noptions timeout:30 attempts:5\n");
    if (::unshare(CLONE_NEWNS) != 0)
        return failed("unshare");
    // Making the whole tree private first keeps the bind mount below from propagating out of the
    // new namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("mount --make-rprivate /");
    if (::mount(QFile::encodeName(conf).constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return failed("mount --bind resolv.conf");
    return true;
}

bool SilentNameServer::hasQueryFor(const QByteArray& name)
{
    QByteArray datagram(4096, '\0');
    for (;;) {
        // The socket is non-blocking, so recv fails once the queue is empty and the loop ends.
        // Datagrams longer than 4096 bytes are cut.
        const ssize_t got = ::recv(m_fd, datagram.data(), size_t(datagram.size()), 0);
        if (got < 0)
            break;
        const QByteArray asked = dnsQueryName(datagram.left(got));
        // Names are kept across calls and lowercased on both sides, so a query seen earlier still
        // counts and case does not matter.
        if (!asked.isEmpty())
            m_asked << asked.toLower();
    }
    return m_asked.contains(name.toLower());
}

QByteArray dnsQueryName(const QByteArray& datagram)
{
    constexpr qsizetype kHeader = 12;
    // Byte 2's top bit is the response flag, and bytes 4 and 5 hold the question count.
    if (datagram.size() < kHeader || (uchar(datagram[2]) & 0x80) != 0)  // too short, or an answer
        return {};
    const quint16 questions = quint16((uchar(datagram[4]) << 8) | uchar(datagram[5]));
    if (questions == 0)
        return {};
    QByteArray name;
    qsizetype at = kHeader;
    while (at < datagram.size()) {
        const int length = uchar(datagram[at++]);
        if (length == 0)
            return name;
        // Labels are length-prefixed. For example, bytes 2 'g' 'w' 0 give "gw". A length above 63
        // has the pointer bits set and is refused rather than followed.
        if (length > 63 || at + length > datagram.size())  // a pointer or a label past the end
            return {};
        if (!name.isEmpty())
            name += '.';
        name += datagram.mid(at, length);
        at += length;
    }
    return {};
}

}  // namespace vtltest
