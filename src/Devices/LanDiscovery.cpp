/*
 * Runs LAN discovery for a DeviceStore on a single worker thread and hands the results back to the
 * store's thread. begin marks the store as scanning and clears its found hosts; runInBackground
 * joins the previous worker before starting the next. Results are posted with a queued
 * invokeMethod that sets the hosts, clears scanning and emits discoveryFinished. autoDiscover runs
 * multicast, unicast and port scanning together and merges them in a DiscoveryMerge table, while
 * scanOnvif and scanOnvifPorts each run one channel. The destructor's stop request makes a running
 * worker return without posting.
 */
#include "Devices/LanDiscovery.h"

#include "Log/LogCenter.h"
#include "Devices/DeviceStore.h"
#include "Discovery/DiscoveryMerge.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <future>

namespace {

const QString kAuto = QStringLiteral("探测");
const QString kScan = QStringLiteral("扫描");
constexpr double kMulticastWait = 3.0;
constexpr double kUnicastWait = 1.5;
constexpr int kMaxHost = 254;

QStringList sortedHosts(const QSet<QString>& hosts)
{
    QStringList list = hosts.values();
    std::sort(list.begin(), list.end());  // a fixed order among equal keys
    PortScanner::sortByHost(list);
    return list;
}

// What the worker hands back to the GUI thread.
struct ChannelResults {
    QList<OnvifDevice> multicast;
    QList<OnvifDevice> unicast;
    QList<PortScanner::PortHit> hits;
};

}  // namespace

LanDiscovery::LanDiscovery(DeviceStore& store, const DiscoveryChannels& channels,
                           const DiscoveryInterfaces::Filter& filter, double timeScale)
    : m_store(store), m_channels(channels.completed(filter, timeScale, m_stop)), m_timeScale(timeScale)
{
}

LanDiscovery::~LanDiscovery()
{
    // Quitting during a sweep must not wait for it: the channels end within a fraction
    // of a second once stopped, and what they found is not published.
    m_stop.request();
    // Joined so the worker, which uses this object, never outlives it.
    if (m_worker.joinable())
        m_worker.join();
}

bool LanDiscovery::begin()
{
    // While a scan runs, another request is refused and the found hosts are left alone.
    if (m_store.isScanning())
        return false;
    m_store.setScanning(true);
    m_store.setDiscovered({});
    return true;
}

void LanDiscovery::runInBackground(std::function<void()> work)
{
    // The previous worker posted before it returned, so this join only waits for its thread to
    // exit.
    if (m_worker.joinable())
        m_worker.join();  // the previous run has published already; its thread is ending
    m_worker = std::thread(std::move(work));
}

void LanDiscovery::autoDiscover(bool skipExisting)
{
    LogCenter& log = LogCenter::shared();
    if (m_store.isScanning()) {
        log.debug(kAuto, QStringLiteral("已有探测任务在执行，忽略本次请求"));
        return;
    }
    // Its result is not needed: scanning was checked just above.
    begin();
    const auto start = std::chrono::steady_clock::now();
    log.info(kAuto, QStringLiteral("═══ 自动探测开始（组播 + 单播 + 端口扫描）═══"));
    const QSet<QString> own = m_channels.ownAddresses();
    // Known hosts are excluded only when skipExisting is set.
    const QSet<QString> known = skipExisting ? DiscoveryMerge::knownHosts(m_store.devices()) : QSet<QString>();
    if (!known.isEmpty())
        log.debug(kAuto, QStringLiteral("跳过已接入设备：") + sortedHosts(known).join(QStringLiteral(", ")));

    runInBackground([this, own, known, start] {
        LogCenter& log = LogCenter::shared();
        const DiscoveryChannels& ch = m_channels;
        // The multicast probe runs in parallel with the ARP check and candidate selection; its
        // wait is scaled like every other.
        auto multicast = std::async(std::launch::async, ch.probeMulticast, kMulticastWait * m_timeScale);

        QSet<QString> live;
        QSet<QString> candidates;
        if (const std::optional<QString> prefix = ch.subnetPrefix()) {
            live = ch.activeHosts(*prefix) - own;
            if (live.size() >= 2) {
                candidates = live - known;
            } else {
                log.warn(kAuto, QStringLiteral("ARP 预筛结果过少（%1），回退为全量扫描").arg(live.size()));
                for (int i = 1; i <= kMaxHost; ++i)
                    candidates.insert(*prefix + QLatin1Char('.') + QString::number(i));
                candidates = candidates - own - known;
            }
        } else {
            log.warn(kAuto, QStringLiteral("未能推断本机网段，将跳过单播探测"));
        }
        const QStringList ordered = sortedHosts(candidates);
        log.debug(kAuto, QStringLiteral("ARP 活跃 %1 台，待探测 %2 台").arg(live.size()).arg(ordered.size()));

        ChannelResults results;
        results.multicast = multicast.get();
        // A stop seen after the multicast wait posts nothing.
        if (m_stop.requested())
            return;
        log.info(kAuto, QStringLiteral("通道① 组播：发现 %1 台").arg(results.multicast.size()));
        if (!ordered.isEmpty()) {
            // The unicast probe and the port scan run together on the same ordered candidates.
            auto unicast = std::async(std::launch::async, ch.probeUnicast, ordered, kUnicastWait * m_timeScale);
            results.hits = ch.scanCandidates(ordered);
            results.unicast = unicast.get();
        }
        log.info(kAuto, QStringLiteral("通道② 单播：发现 %1 台（探测 %2 台活跃主机）")
                            .arg(results.unicast.size())
                            .arg(ordered.size()));
        log.info(kAuto, QStringLiteral("通道③ 端口扫描：命中 %1 个地址").arg(results.hits.size()));
        if (m_stop.requested())
            return;

        // The results are copied into the queued call and merged on the store's thread, where
        // known hosts are passed to the table.
        QMetaObject::invokeMethod(&m_store, [this, results, known, start] {
            DiscoveryMerge::Table table(known);
            for (const OnvifDevice& host : results.multicast)
                table.absorb(host, DiscoveryMerge::kMulticast);
            for (const OnvifDevice& host : results.unicast)
                table.absorb(host, DiscoveryMerge::kUnicast);
            for (const PortScanner::PortHit& hit : results.hits)
                table.absorb(hit);
            const QList<OnvifDevice> hosts = table.sortedHosts();
            m_store.setDiscovered(hosts);
            m_store.setScanning(false);

            // Counted over the merged hosts, for the summary log line.
            const auto cameras = std::count_if(hosts.cbegin(), hosts.cend(), DiscoveryMerge::isCamera);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            LogCenter& log = LogCenter::shared();
            log.info(kAuto, QStringLiteral("═══ 自动探测完成：%1 个地址（其中摄像头 %2 台），耗时 %3s ═══")
                                .arg(hosts.size())
                                .arg(cameras)
                                .arg(QString::asprintf("%.1f", seconds)));
            for (const OnvifDevice& host : hosts) {
                log.info(kAuto, QStringLiteral("  %1  [%2]  来源 %3  端口 %4")
                                    .arg(host.ip, DiscoveryMerge::logKind(host), host.sources.join(u'+'),
                                         host.portSummary()));
            }
            emit m_store.discoveryFinished();
        }, Qt::QueuedConnection);
    });
}

// From the worker: hands a single-channel result to the GUI thread as it stands.
void LanDiscovery::publish(const QList<OnvifDevice>& hosts)
{
    // Nothing is posted once a stop has been requested.
    if (m_stop.requested())
        return;
    QMetaObject::invokeMethod(&m_store, [this, hosts] {
        m_store.setDiscovered(hosts);
        m_store.setScanning(false);
        emit m_store.discoveryFinished();
    }, Qt::QueuedConnection);
}

void LanDiscovery::scanOnvif()
{
    if (!begin())
        return;
    LogCenter::shared().info(kScan, QStringLiteral("开始 WS-Discovery 组播探测…"));
    runInBackground([this] {
        // Blocks the worker for the scaled multicast wait.
        const QList<OnvifDevice> hosts = m_channels.probeMulticast(kMulticastWait * m_timeScale);
        LogCenter& log = LogCenter::shared();
        log.info(kScan, QStringLiteral("WS-Discovery 发现 %1 台设备").arg(hosts.size()));
        for (const OnvifDevice& host : hosts) {
            QStringList quoted;
            for (const QString& scope : host.scopes)
                quoted << u'"' + scope + u'"';
            log.debug(kScan, QStringLiteral("发现 %1：[%2]").arg(host.ip, quoted.join(QStringLiteral(", "))));
        }
        publish(hosts);
    });
}

void LanDiscovery::scanOnvifPorts()
{
    if (!begin())
        return;
    LogCenter::shared().info(kScan, QStringLiteral("开始主动网段端口扫描…"));
    runInBackground([this] {
        QList<OnvifDevice> hosts;
        // Each port hit becomes a host record before it is counted and published.
        for (const PortScanner::PortHit& hit : m_channels.scanSubnet({}))
            hosts << DiscoveryMerge::hostFromPortHit(hit);
        qsizetype onvif = 0;
        qsizetype rtspOnly = 0;
        for (const OnvifDevice& host : hosts) {
            const QString kind = DiscoveryMerge::logKind(host);
            // Each comparison adds 1 or 0 to its count.
            onvif += kind == QLatin1String("ONVIF");
            rtspOnly += kind == QStringLiteral("仅 RTSP");
        }
        LogCenter& log = LogCenter::shared();
        log.info(kScan, QStringLiteral("命中 %1 个 IP（ONVIF %2 个，仅 RTSP %3 个）").arg(hosts.size()).arg(onvif).arg(rtspOnly));
        for (const OnvifDevice& host : hosts) {
            log.debug(kScan, QStringLiteral("%1  端口 %2  →  %3").arg(host.ip, host.portSummary(),
                                                                     DiscoveryMerge::logKind(host)));
        }
        publish(hosts);
    });
}
