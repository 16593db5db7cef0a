#pragma once

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <memory>
#include <vector>

#include <sched.h>
#include <unistd.h>

// A private LAN of fake hosts for discovery tests (tests/fixtures/netlab.sh). isolate()
// first moves the test's main thread, and so every thread and helper it starts later,
// into a fresh network namespace: discovery traffic never reaches another test or a
// real interface.
class NetLab {
public:
    static constexpr const char* kStationInterface = "veth-st";

    static bool isolate()
    {
        if (::unshare(CLONE_NEWNET) != 0)
            return false;
        return QProcess::execute(QStringLiteral("ip"), {"link", "set", "lo", "up"}) == 0;
    }

    ~NetLab()
    {
        m_cameras.clear();
        if (m_up)
            QProcess::execute(QStringLiteral("bash"), {vtltest::fixturePath("netlab.sh"), "down", m_tag});
    }

    // Station 10.77.0.1/24 and one host namespace per address (".10" style last parts).
    bool up(const QStringList& hostLastParts)
    {
        QStringList args{vtltest::fixturePath("netlab.sh"), "up", m_tag, "10.77.0.1/24"};
        for (const QString& part : hostLastParts)
            args << QStringLiteral("10.77.0.%1/24").arg(part);
        QProcess script;
        script.start(QStringLiteral("bash"), args);
        m_up = true;
        if (!script.waitForFinished(60000) || script.exitCode() != 0) {
            m_error = QString::fromUtf8(script.readAllStandardError());
            return false;
        }
        const QString out = QString::fromUtf8(script.readAllStandardOutput()).trimmed();
        m_namespaces = out.mid(QStringLiteral("READY ").size()).split(u' ', Qt::SkipEmptyParts);
        return m_namespaces.size() == hostLastParts.size();
    }

    // The station's address resolution asks `tries` times, `gapMs` apart, before it gives
    // up on a host that does not answer. Call after up().
    bool setNeighbourRetries(int tries, int gapMs)
    {
        const QString dir = QStringLiteral("/proc/sys/net/ipv4/neigh/%1/").arg(QLatin1String(kStationInterface));
        return writeSetting(dir + QStringLiteral("mcast_solicit"), tries) &&
               writeSetting(dir + QStringLiteral("retrans_time_ms"), gapMs);
    }

    // Gives the station a fixed entry for host `host` (index into up()'s list) at `ip`, so
    // reaching it never waits on an address lookup. Call after up().
    bool knowHost(int host, const QString& ip)
    {
        QProcess read;
        read.start(QStringLiteral("ip"), {"netns", "exec", m_namespaces.value(host), "cat", "/sys/class/net/eth0/address"});
        const QString mac = read.waitForFinished(30000) ? QString::fromLatin1(read.readAllStandardOutput()).trimmed() : QString();
        if (mac.isEmpty()) {
            m_error = QStringLiteral("no hardware address for ") + ip;
            return false;
        }
        return QProcess::execute(QStringLiteral("ip"), {"neigh", "replace", ip, "lladdr", mac, "dev",
                                                        QLatin1String(kStationInterface), "nud", "permanent"}) == 0;
    }

    // Takes the station off the LAN: pending address lookups and what waits on them are dropped.
    bool unplugStation()
    {
        return QProcess::execute(QStringLiteral("ip"), {"link", "set", kStationInterface, "down"}) == 0;
    }

    // Starts the fake camera in host i (0-based) with fake_camera.py's arguments.
    bool camera(int host, const QString& ip, const QStringList& arguments)
    {
        auto process = std::make_unique<vtltest::FixtureProcess>();
        QStringList args{"netns", "exec", m_namespaces.value(host), "/usr/bin/python3",
                         vtltest::fixturePath("fake_camera.py"), "--ip", ip};
        const bool ok = process->start(QStringLiteral("ip"), args + arguments);
        if (!ok)
            m_error = process->output();
        m_cameras.push_back(std::move(process));
        return ok;
    }

    QString error() const { return m_error; }

private:
    // /proc/sys/net shows the namespace of the thread that opens it: the isolated one.
    bool writeSetting(const QString& path, int value)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(QByteArray::number(value)) > 0 && file.flush())
            return true;
        m_error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }

    QString m_tag = QStringLiteral("vtl%1").arg(::getpid());
    QStringList m_namespaces;
    std::vector<std::unique_ptr<vtltest::FixtureProcess>> m_cameras;
    bool m_up = false;
    QString m_error;
};
