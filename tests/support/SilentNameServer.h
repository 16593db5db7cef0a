#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace vtltest {

// A name server on a loopback address of its own that takes every query and never
// answers, so that a name lookup sent to it hangs until the system's resolver gives up
// (here only after minutes).
class SilentNameServer {
public:
    SilentNameServer();
    ~SilentNameServer();
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    bool isListening() const { return m_fd >= 0; }
    QString address() const { return m_address; }

    // Moves the calling thread into a mount namespace of its own whose /etc/resolv.conf
    // names this server. Threads and programs it starts from then on look names up here;
    // other tests running beside this one are untouched. Needs root. False, with the
    // reason in `why`, when it cannot.
    bool divertLookups(QString* why);

    // Whether a query for `name` (say "gw.example.lan") has arrived; reads what has come.
    bool hasQueryFor(const QByteArray& name);

private:
    int m_fd = -1;
    QString m_address;
    QTemporaryDir m_dir;
    QList<QByteArray> m_asked;
};

// The name a DNS query asks for ("gw.example.lan"), or nothing when the datagram is not a
// query or is malformed.
QByteArray dnsQueryName(const QByteArray& datagram);

}  // namespace vtltest
