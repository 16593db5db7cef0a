#include "Devices/DeviceStore.h"
#include "Discovery/WSDiscovery.h"

#include "FakeCredentialStore.h"
#include "support/LogWatch.h"
#include "NetLab.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include <net/if.h>
#include <mutex>
#include <thread>

namespace {

const QString kAuto = QStringLiteral("探测");
const QString kScan = QStringLiteral("扫描");

OnvifDevice wsHost(const QString& ip, const QString& service)
{
    OnvifDevice host;
    host.ip = ip;
    host.serviceURL = service;
    host.xAddrs = {service};
    host.scopes = {QStringLiteral("onvif://www.onvif.org/name/") + ip};
    return host;
}

std::unique_ptr<DeviceStore> makeStore(const QTemporaryDir& dir, DiscoveryChannels channels,
                                       DiscoveryInterfaces::Filter filter = {}, double scale = 1.0)
{
    DeviceStore::Dependencies deps;
    deps.fileURL = dir.path() + QStringLiteral("/devices.json");
    deps.credentials = std::make_shared<FakeCredentialStore>();
    deps.channels = std::move(channels);
    deps.interfaceFilter = std::move(filter);
    deps.timeScale = scale;
    return std::make_unique<DeviceStore>(deps);
}

// Channels with canned answers that record what the discovery asked of them.
struct ScriptedLan {
    std::optional<QString> prefix = QStringLiteral("192.168.1");
    QSet<QString> own{QStringLiteral("192.168.1.5"), QStringLiteral("127.0.0.1")};
    QSet<QString> live;
    QList<OnvifDevice> multicast, unicast;
    QList<PortScanner::PortHit> hits;

    std::mutex lock;
    QStringList unicastAsked, scanAsked;

    DiscoveryChannels channels()
    {
        DiscoveryChannels c;
        c.probeMulticast = [this](double) { return multicast; };
        c.probeUnicast = [this](const QStringList& hosts, double) {
            std::lock_guard guard(lock);
            unicastAsked = hosts;
            return unicast;
        };
        c.subnetPrefix = [this] { return prefix; };
        c.activeHosts = [this](const QString&) { return live; };
        c.ownAddresses = [this] { return own; };
        c.scanCandidates = [this](const QStringList& candidates) {
            std::lock_guard guard(lock);
            scanAsked = candidates;
            return hits;
        };
        c.scanSubnet = [this](const QSet<QString>&) { return hits; };
        return c;
    }
};

class LanDiscoveryTest : public testing::Test {
protected:
    QTemporaryDir dir;
    ScriptedLan lan;

    void run(DeviceStore& store, bool skipExisting)
    {
        LogCenter::shared().clear();
        store.autoDiscover(skipExisting);
        ASSERT_TRUE(store.isScanning());
        ASSERT_TRUE(vtltest::waitUntil([&] { return !store.isScanning(); }));
        logwatch::settle();
    }
};

TEST_F(LanDiscoveryTest, MergesChannelsByAddress)
{
    lan.live = {QStringLiteral("192.168.1.100"), QStringLiteral("192.168.1.20"), QStringLiteral("192.168.1.3"),
                QStringLiteral("192.168.1.5"), QStringLiteral("192.168.1.64")};
    lan.multicast = {wsHost("192.168.1.20", "http://192.168.1.20/onvif/device_service"),
                     wsHost("192.168.1.64", "http://192.168.1.64/onvif/device_service")};
    OnvifDevice late = wsHost("192.168.1.20", "http://192.168.1.20:8080/other");
    lan.unicast = {late, wsHost("192.168.1.100", "")};  // the second has no service address yet
    lan.unicast[1].ip = QStringLiteral("192.168.1.100");
    lan.hits = {{QStringLiteral("192.168.1.3"), {554}},
                {QStringLiteral("192.168.1.20"), {554, 2020}},
                {QStringLiteral("192.168.1.100"), {80}}};
    auto store = makeStore(dir, lan.channels());
    CameraDevice known;
    known.onvifURL = QStringLiteral("http://192.168.1.64/onvif/device_service");
    ASSERT_TRUE(store->add(known));

    run(*store, true);
    const QList<OnvifDevice>& found = store->discovered();
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].ip, QStringLiteral("192.168.1.3"));
    EXPECT_EQ(found[1].ip, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(found[2].ip, QStringLiteral("192.168.1.100"));
    EXPECT_EQ(found[1].serviceURL, QStringLiteral("http://192.168.1.20/onvif/device_service"));
    EXPECT_EQ(found[1].sources, (QStringList{"组播", "单播", "端口扫描"}));
    EXPECT_EQ(found[0].serviceURL, QString());
    EXPECT_EQ(lan.scanAsked, (QStringList{"192.168.1.3", "192.168.1.20", "192.168.1.100"}));
    EXPECT_EQ(lan.unicastAsked, lan.scanAsked);

    const QStringList lines = logwatch::lines(kAuto);
    const QStringList expected{
        "[info] ═══ 自动探测开始（组播 + 单播 + 端口扫描）═══",
        "[debug] 跳过已接入设备：192.168.1.64",
        "[debug] ARP 活跃 4 台，待探测 3 台",
        "[info] 通道① 组播：发现 2 台",
        "[info] 通道② 单播：发现 2 台（探测 3 台活跃主机）",
        "[info] 通道③ 端口扫描：命中 3 个地址",
    };
    ASSERT_GE(lines.size(), expected.size() + 4);
    EXPECT_EQ(lines.mid(0, expected.size()), expected);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[info\\] ═══ 自动探测完成：3 个地址（其中摄像头 2 台），耗时 \\d+\\.\\ds ═══$"))
                    .match(lines[expected.size()]).hasMatch()) << lines[expected.size()].toStdString();
    EXPECT_EQ(lines.mid(expected.size() + 1),
              (QStringList{"[info]   192.168.1.3  [仅 RTSP]  来源 端口扫描  端口 554",
                           "[info]   192.168.1.20  [ONVIF]  来源 组播+单播+端口扫描  端口 554,2020",
                           "[info]   192.168.1.100  [其他设备]  来源 单播+端口扫描  端口 80"}));
}

TEST_F(LanDiscoveryTest, FallsBackToTheWholeSubnetAndNeverProbesItself)
{
    lan.live = {QStringLiteral("192.168.1.5"), QStringLiteral("192.168.1.9")};  // our own and one other
    auto store = makeStore(dir, lan.channels());
    run(*store, false);
    EXPECT_TRUE(logwatch::lines(kAuto).contains("[warn] ARP 预筛结果过少（1），回退为全量扫描"));
    ASSERT_EQ(lan.scanAsked.size(), 253);
    EXPECT_FALSE(lan.scanAsked.contains(QStringLiteral("192.168.1.5")));
    EXPECT_EQ(lan.scanAsked.first(), QStringLiteral("192.168.1.1"));
    EXPECT_EQ(lan.scanAsked.last(), QStringLiteral("192.168.1.254"));
}

TEST_F(LanDiscoveryTest, WithoutSubnetOnlyMulticastRuns)
{
    lan.prefix.reset();
    lan.multicast = {wsHost("10.9.9.9", "http://10.9.9.9/onvif/device_service")};
    lan.hits = {{QStringLiteral("10.9.9.8"), {554}}};
    auto store = makeStore(dir, lan.channels());
    run(*store, false);
    ASSERT_EQ(store->discovered().size(), 1);
    EXPECT_TRUE(lan.scanAsked.isEmpty());
    const QStringList lines = logwatch::lines(kAuto);
    for (const char* line : {"[warn] 未能推断本机网段，将跳过单播探测", "[debug] ARP 活跃 0 台，待探测 0 台",
                             "[info] 通道② 单播：发现 0 台（探测 0 台活跃主机）", "[info] 通道③ 端口扫描：命中 0 个地址"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
}

TEST_F(LanDiscoveryTest, OneRunAtATime)
{
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    DiscoveryChannels channels = lan.channels();
    channels.probeMulticast = [gate](double) {
        gate.wait_for(std::chrono::minutes(1));  // never for ever: the store's end waits for the run
        return QList<OnvifDevice>{};
    };
    auto store = makeStore(dir, channels);
    LogCenter::shared().clear();
    int scanningChanges = 0;
    QObject::connect(store.get(), &DeviceStore::isScanningChanged, [&] { ++scanningChanges; });
    store->autoDiscover(false);
    store->autoDiscover(false);
    store->scanOnvif();
    store->scanOnvifPorts();
    EXPECT_EQ(scanningChanges, 1);
    logwatch::settle();
    EXPECT_EQ(logwatch::lines(kAuto).filter("已有探测任务在执行，忽略本次请求"),
              QStringList{"[debug] 已有探测任务在执行，忽略本次请求"});
    EXPECT_TRUE(logwatch::lines(kScan).isEmpty());
    release.set_value();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !store->isScanning(); }));
}

TEST_F(LanDiscoveryTest, PortScanOnlyReportsKinds)
{
    lan.hits = {{QStringLiteral("192.168.1.7"), {554, 8000}}, {QStringLiteral("192.168.1.8"), {554}}};
    auto store = makeStore(dir, lan.channels());
    LogCenter::shared().clear();
    store->scanOnvifPorts();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !store->isScanning(); }));
    ASSERT_EQ(store->discovered().size(), 2);
    EXPECT_EQ(store->discovered()[0].serviceURL, QStringLiteral("http://192.168.1.7:8000/onvif/device_service"));
    EXPECT_EQ(store->discovered()[0].sources, QStringList{"端口扫描"});
    logwatch::settle();
    EXPECT_EQ(logwatch::lines(kScan),
              (QStringList{"[info] 开始主动网段端口扫描…", "[info] 命中 2 个 IP（ONVIF 1 个，仅 RTSP 1 个）",
                           "[debug] 192.168.1.7  端口 554,8000  →  ONVIF", "[debug] 192.168.1.8  端口 554  →  仅 RTSP"}));
}

// ---- The real channels over a private LAN of fake cameras ----

class LanDiscoveryNetTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(NetLab::isolate()) << "discovery tests need a network namespace of their own";
    }
    static bool stationOnly(const DiscoveryInterfaces::Interface& i)
    {
        return i.name == QLatin1String(NetLab::kStationInterface) && (i.flags & IFF_UP);
    }
    QTemporaryDir dir;
    NetLab lab;
};

constexpr double kScale = 0.3;

TEST_F(LanDiscoveryNetTest, FindsCamerasOnTheLan)
{
    ASSERT_TRUE(lab.up({"10", "20", "3"})) << lab.error().toStdString();
    ASSERT_TRUE(lab.camera(0, "10.77.0.10", {"--ports", "554,2020", "--xaddr", "http://10.77.0.10:2020/onvif/service",
                                             "--scopes", "onvif://www.onvif.org/name/C200 onvif://www.onvif.org/type/video"}))
        << lab.error().toStdString();
    ASSERT_TRUE(lab.camera(1, "10.77.0.20", {"--ports", "554"})) << lab.error().toStdString();
    ASSERT_TRUE(lab.camera(2, "10.77.0.3", {"--xaddr", "http://10.77.0.3/onvif/device_service"}))
        << lab.error().toStdString();

    auto store = makeStore(dir, {}, stationOnly, kScale);
    LogCenter::shared().clear();
    store->autoDiscover(true);
    // 3 s multicast wait after 0.7 s of sends, then the port scan's two phases (2.5 s + 2.0 s),
    // all scaled; how long past that depends on the machine.
    ASSERT_TRUE(vtltest::waitUntil([&] { return !store->isScanning(); }, std::chrono::seconds(60)));

    const QList<OnvifDevice>& found = store->discovered();
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].ip, QStringLiteral("10.77.0.3"));
    EXPECT_EQ(found[0].sources, (QStringList{"组播", "单播"}));
    EXPECT_EQ(found[1].ip, QStringLiteral("10.77.0.10"));
    EXPECT_EQ(found[1].sources, (QStringList{"组播", "单播", "端口扫描"}));
    EXPECT_EQ(found[1].openPorts, (QList<std::uint16_t>{554, 2020}));
    EXPECT_EQ(found[1].serviceURL, QStringLiteral("http://10.77.0.10:2020/onvif/service"));
    EXPECT_EQ(found[1].name(), QStringLiteral("C200"));
    EXPECT_EQ(found[1].kindLabel(), QStringLiteral("ONVIF"));
    EXPECT_EQ(PortScanner::hint(found[1].openPorts)->vendor, std::string("TP-Link"));
    EXPECT_EQ(found[2].ip, QStringLiteral("10.77.0.20"));
    EXPECT_EQ(found[2].sources, QStringList{"端口扫描"});
    EXPECT_EQ(found[2].kindLabel(), QStringLiteral("RTSP"));

    logwatch::settle();
    const QStringList lines = logwatch::lines(kAuto);
    for (const char* line : {"[debug] ARP 活跃 3 台，待探测 3 台", "[info] 通道① 组播：发现 2 台",
                             "[info] 通道② 单播：发现 2 台（探测 3 台活跃主机）", "[info] 通道③ 端口扫描：命中 2 个地址",
                             "[info]   10.77.0.3  [ONVIF]  来源 组播+单播  端口 ",
                             "[info]   10.77.0.10  [ONVIF]  来源 组播+单播+端口扫描  端口 554,2020",
                             "[info]   10.77.0.20  [仅 RTSP]  来源 端口扫描  端口 554"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line << "\n" << lines.join(u'\n').toStdString();
    EXPECT_TRUE(logwatch::lines(QStringLiteral("组播")).contains(
        "[info] 收到 ProbeMatch：10.77.0.10 → http://10.77.0.10:2020/onvif/service"));

    // A stored camera is neither probed nor listed again.
    CameraDevice known;
    known.onvifURL = QStringLiteral("http://10.77.0.10:2020/onvif/service");
    ASSERT_TRUE(store->add(known));
    LogCenter::shared().clear();
    store->autoDiscover(true);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !store->isScanning(); }, std::chrono::seconds(60)));
    QStringList ips;
    for (const OnvifDevice& host : store->discovered())
        ips << host.ip;
    EXPECT_EQ(ips, (QStringList{"10.77.0.3", "10.77.0.20"}));
    logwatch::settle();
    EXPECT_TRUE(logwatch::lines(kAuto).contains("[debug] ARP 活跃 3 台，待探测 2 台"));
}

TEST_F(LanDiscoveryNetTest, MulticastOnlyScanListsWhatAnswered)
{
    ASSERT_TRUE(lab.up({"10", "11"})) << lab.error().toStdString();
    ASSERT_TRUE(lab.camera(0, "10.77.0.10", {"--xaddr", "http://10.77.0.10/onvif/device_service http://[fe80::1]/onvif"}));
    auto store = makeStore(dir, {}, stationOnly, kScale);
    LogCenter::shared().clear();
    store->scanOnvif();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !store->isScanning(); }, std::chrono::seconds(30)));
    ASSERT_EQ(store->discovered().size(), 1);
    EXPECT_EQ(store->discovered()[0].xAddrs.size(), 2);
    EXPECT_TRUE(store->discovered()[0].sources.isEmpty());
    logwatch::settle();
    EXPECT_TRUE(logwatch::lines(kScan).contains("[info] WS-Discovery 发现 1 台设备"));
    EXPECT_TRUE(logwatch::lines(QStringLiteral("组播")).contains("[debug] 已发送 3 轮 Probe（1 个接口）"));
}

// Cheap cameras list a link-local, stale or IPv6 address before the one that answers, and
// their type scopes before their name.
TEST_F(LanDiscoveryNetTest, CameraListingSeveralAddressesIsFoundOnceAtTheOneThatAnswers)
{
    ASSERT_TRUE(lab.up({"10", "11"})) << lab.error().toStdString();
    const QString xAddrs = QStringLiteral(
        "http://169.254.33.7:2020/onvif/device_service http://[fe80::1]:2020/onvif/device_service "
        "http://10.77.9.9:2020/onvif/device_service http://10.77.0.10:2020/onvif/device_service");
    const QString scopes = QStringLiteral(
        "onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/Profile/Streaming "
        "onvif://www.onvif.org/hardware/C200 onvif://www.onvif.org/name/Porch%20PTZ");
    ASSERT_TRUE(lab.camera(0, "10.77.0.10", {"--ports", "554,2020", "--xaddr", xAddrs, "--scopes", scopes}))
        << lab.error().toStdString();

    auto store = makeStore(dir, {}, stationOnly, kScale);
    LogCenter::shared().clear();
    store->autoDiscover(true);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !store->isScanning(); }, std::chrono::seconds(60)));
    ASSERT_EQ(store->discovered().size(), 1);
    const OnvifDevice found = store->discovered()[0];
    EXPECT_EQ(found.ip, QStringLiteral("10.77.0.10"));
    EXPECT_EQ(found.serviceURL, QStringLiteral("http://10.77.0.10:2020/onvif/device_service"));
    EXPECT_EQ(found.xAddrs.size(), 4);
    EXPECT_EQ(found.sources, (QStringList{"组播", "单播", "端口扫描"}));
    EXPECT_EQ(found.name(), QStringLiteral("Porch PTZ"));
    logwatch::settle();
    EXPECT_TRUE(logwatch::lines(QStringLiteral("组播")).contains(QStringLiteral(
        "[info] 10.77.0.10 列出 4 个服务地址，选用 http://10.77.0.10:2020/onvif/device_service（应答来自 10.77.0.10）")));

    // Added from the scan, it is known at the address found and skipped by the next run.
    CameraDevice added;
    added.name = found.name();
    added.onvifURL = found.serviceURL;
    ASSERT_TRUE(store->add(added));
    store->autoDiscover(true);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !store->isScanning(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(store->discovered().isEmpty());
}

// The threads of this process that are not on their way out. A joined thread may still be
// listed for a moment after the join returned, while the kernel finishes its exit; it is
// marked exiting (PF_EXITING in the flags of its stat) from the start of that exit on.
int threadCount()
{
    constexpr unsigned kExiting = 0x4;
    int live = 0;
    const QString tasks = QStringLiteral("/proc/self/task/");
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + task + QStringLiteral("/stat"));
        if (!file.open(QIODevice::ReadOnly))
            continue;  // gone since the listing
        const QByteArray stat = file.readAll();
        // After the name in parentheses: state, ppid, pgrp, session, tty, tpgid, flags.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 6 && !(fields[6].toUInt() & kExiting))
            ++live;
    }
    return live;
}

// Closing the window during start-up discovery: every channel is called off at once.
TEST_F(LanDiscoveryNetTest, QuitDuringAFullSweepCallsItOff)
{
    ASSERT_TRUE(lab.up({"10"})) << lab.error().toStdString();  // one host only: the whole /24 is swept
    struct {
        const char* during;
        QString waitForLine;  // the run is this far when the store goes
    } cases[] = {
        {"multicast wait", QStringLiteral("[debug] ARP 活跃 1 台，待探测 253 台")},
        {"port sweep", QStringLiteral("[info] 通道① 组播：发现 0 台")},
    };
    for (const auto& c : cases) {
        LogCenter::shared().clear();
        logwatch::settle();
        const int threadsBefore = threadCount();
        auto store = makeStore(dir, {}, stationOnly, 1.0);
        store->autoDiscover(false);
        ASSERT_TRUE(logwatch::waitFor(kAuto, c.waitForLine, std::chrono::seconds(120))) << c.during;
        vtltest::spinFor(std::chrono::milliseconds(500));
        ASSERT_TRUE(store->isScanning()) << c.during;

        const auto start = std::chrono::steady_clock::now();
        store.reset();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Uncancelled, the sweep runs on for a minute; a busy machine may take seconds to join.
        EXPECT_LT(seconds, 30.0) << c.during;
        EXPECT_EQ(threadCount(), threadsBefore) << c.during;
    }
}

// Probes towards hosts that do not answer address resolution fill the socket's buffer
// until the lookups give up; an answer that is already there is still taken at once.
TEST_F(LanDiscoveryNetTest, UnicastAnswersAreNotHeldUpBySends)
{
    ASSERT_TRUE(lab.up({"3"})) << lab.error().toStdString();
    // Lookups of the 252 silent hosts give up after 3 × 60 s: sends that wait for that
    // room would hold the answer three times longer than the test waits for it.
    ASSERT_TRUE(lab.setNeighbourRetries(3, 60'000)) << lab.error().toStdString();
    constexpr auto kAnswerWait = std::chrono::seconds(60);
    ASSERT_TRUE(lab.camera(0, "10.77.0.3", {"--xaddr", "http://10.77.0.3/onvif/device_service"}))
        << lab.error().toStdString();
    // The camera's own address needs no lookup: with lookups 60 s apart, one request for it
    // lost on a busy machine would hold its answer past the wait. The silent hosts are the point.
    ASSERT_TRUE(lab.knowHost(0, "10.77.0.3")) << lab.error().toStdString();
    QStringList hosts;
    for (int i = 2; i <= 254; ++i)
        hosts << QStringLiteral("10.77.0.%1").arg(i);
    LogCenter::shared().clear();
    WSDiscovery::Options options;
    options.interfaceFilter = stationOnly;
    const StopFlag stop = options.stop;
    // Listens far longer than the test waits; the stop ends it once the answer is in. On a
    // thread left to itself: a probe that never ends fails the test instead of holding it.
    auto found = std::make_shared<std::promise<QList<OnvifDevice>>>();
    std::future<QList<OnvifDevice>> probe = found->get_future();
    std::thread([options, hosts, found] { found->set_value(WSDiscovery(options).probeUnicast(hosts, 600)); }).detach();

    const bool answered = vtltest::waitUntil(
        [] {
            return !logwatch::lines(QStringLiteral("单播")).filter(QStringLiteral("[info] 收到 ProbeMatch：10.77.0.3 ")).isEmpty();
        },
        kAnswerWait);
    stop.request();
    EXPECT_TRUE(lab.unplugStation());  // frees a send stuck behind the lookups, if one is
    ASSERT_EQ(probe.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the stopped probe went on";
    const QList<OnvifDevice> devices = probe.get();
    EXPECT_TRUE(answered) << "no answer within " << kAnswerWait.count() << " s";
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].ip, QStringLiteral("10.77.0.3"));
}

}  // namespace
