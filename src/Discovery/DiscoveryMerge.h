#pragma once

#include "Core/CameraDevice.h"
#include "Discovery/OnvifDevice.h"
#include "Discovery/PortScanner.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

// Merging of the three discovery channels into one list of hosts, keyed by IP text.
namespace DiscoveryMerge {

inline const QString kMulticast = QStringLiteral("组播");
inline const QString kUnicast = QStringLiteral("单播");
inline const QString kPortScan = QStringLiteral("端口扫描");

// Hosts of the stored devices: the ONVIF address's host, or the RTSP address's when
// the ONVIF address is empty.
QSet<QString> knownHosts(const QList<CameraDevice>& devices);

// A found host made from one port-scan hit.
OnvifDevice hostFromPortHit(const PortScanner::PortHit& hit);

class Table {
public:
    explicit Table(QSet<QString> known = {}) : m_known(std::move(known)) {}
    void absorb(const OnvifDevice& host, const QString& source);
    void absorb(const PortScanner::PortHit& hit);
    QList<OnvifDevice> sortedHosts() const;  // by the last number of the address

private:
    QSet<QString> m_known;
    QMap<QString, OnvifDevice> m_hosts;
};

bool isCamera(const OnvifDevice& host);
QString logKind(const OnvifDevice& host);  // "ONVIF", "仅 RTSP" or "其他设备"

}  // namespace DiscoveryMerge
