#include "support/LogProbe.h"
#include "ScriptedDiscovery.h"
#include "SheetHelpers.h"
#include "UI/DeviceSheets/ScanView.h"
#include "Core/TextTrim.h"
#include "Discovery/WSDiscovery.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

using uitest::buttonTitled;
using uitest::part;

// Four hosts: a TP-Link seen by multicast and the port scan, a ZEV box and a bare RTSP
// camera seen by the port scan, and a multicast answer whose service address is not HTTP.
uitest::ScriptedLan lan()
{
    uitest::ScriptedLan lan;
    lan.multicast = {uitest::wsHost(QStringLiteral("10.77.0.10"), QStringLiteral("http://10.77.0.10:2020/onvif/service"),
                                    QStringLiteral("C200")),
                     uitest::wsHost(QStringLiteral("10.77.0.13"), QStringLiteral("ftp://10.77.0.13/onvif"))};
    lan.hits = {{QStringLiteral("10.77.0.10"), {2020, 554}},
                {QStringLiteral("10.77.0.11"), {554, 8000}},
                {QStringLiteral("10.77.0.12"), {554}}};
    return lan;
}

struct RowView {
    QString name, kind, vendor, channels, ports;
    bool addable;
};

RowView rowView(QListWidget* list, int i)
{
    QWidget* row = list->itemWidget(list->item(i));
    auto text = [row](const char* name) {
        auto* label = row->findChild<QLabel*>(QLatin1String(name));
        return label ? label->text() : QString();
    };
    return {text("name"), text("kindBadge"), text("vendorBadge"), text("channelBadge"), text("ports"),
            row->findChild<QPushButton*>(QStringLiteral("addButton"))->isEnabled()};
}

class ScanSheet : public testing::Test {
protected:
    void open(const uitest::ScriptedLan& script)
    {
        store.reset(uitest::makeScriptedStore(dir, script));
        sheet = std::make_unique<ScanView>(store.get(), nullptr);
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        sheet->show();
    }

    QStringList storedNames() const
    {
        std::unique_ptr<DeviceStore> reopened(uitest::makeStore(dir));
        QStringList names;
        for (const CameraDevice& d : reopened->devices())
            names << d.name;
        return names;
    }

    QTemporaryDir dir;
    std::unique_ptr<DeviceStore> store;
    std::unique_ptr<ScanView> sheet;
};

TEST_F(ScanSheet, RunningDiscoveryThenCountsRowsAndBadges)
{
    std::promise<void> release;
    uitest::ScriptedLan script = lan();
    script.gate = release.get_future().share();
    open(script);
    CameraDevice existing = uitest::makeDevice(QStringLiteral("已接入"), CameraDevice::ProtocolType::Rtsp);
    existing.onvifURL.clear();
    existing.rtspURL = QStringLiteral("rtsp://admin:pw@10.77.0.12:554/stream1");
    store->add(existing);

    EXPECT_EQ(part<QLabel>(sheet.get(), "emptyTitle")->text(), QStringLiteral("未发现设备"));
    EXPECT_TRUE(part<QLabel>(sheet.get(), "emptyTitle")->isVisible());
    EXPECT_FALSE(part<QLabel>(sheet.get(), "counts")->isVisible());
    QPushButton* addAll = buttonTitled(sheet.get(), QStringLiteral("全部添加"));
    EXPECT_TRUE(addAll->isHidden());

    sheet->findChild<QCheckBox*>()->setChecked(false);  // list the known camera too
    buttonTitled(sheet.get(), QStringLiteral("自动探测"))->click();
    ASSERT_TRUE(store->isScanning());
    for (const char* title : {"自动探测", "仅组播", "仅端口扫描"})
        EXPECT_FALSE(buttonTitled(sheet.get(), QString::fromUtf8(title))->isEnabled()) << title;
    EXPECT_TRUE(addAll->isHidden());
    EXPECT_EQ(sheet->findChild<QStackedWidget*>()->currentIndex(), 0) << "no list while scanning";

    release.set_value();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !store->isScanning(); }));
    EXPECT_EQ(part<QLabel>(sheet.get(), "counts")->text(), QStringLiteral("发现 4 个地址 · ONVIF 2 个 · 仅 RTSP 1 个"));
    EXPECT_TRUE(part<QLabel>(sheet.get(), "counts")->isVisible());
    EXPECT_FALSE(part<QLabel>(sheet.get(), "addedCount")->isVisible());
    EXPECT_FALSE(addAll->isHidden());
    EXPECT_TRUE(addAll->isEnabled());

    auto* list = sheet->findChild<QListWidget*>();
    ASSERT_EQ(list->count(), 4);
    const RowView expected[] = {
        {"C200", "ONVIF", "TP-Link", "组播+端口扫描", "开放端口：554,2020", true},
        {"10.77.0.11", "ZEV", "海康/大华 ZEV", "端口扫描", "开放端口：554,8000", true},
        {"10.77.0.12", "RTSP", "", "端口扫描", "开放端口：554", false},
        {"10.77.0.13", "未知", "", "组播", "", true},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const RowView row = rowView(list, i);
        EXPECT_EQ(row.name, expected[i].name);
        EXPECT_EQ(row.kind, expected[i].kind);
        EXPECT_EQ(row.vendor, expected[i].vendor);
        EXPECT_EQ(row.channels, expected[i].channels);
        EXPECT_EQ(row.ports, expected[i].ports);
        EXPECT_EQ(row.addable, expected[i].addable);
    }
    EXPECT_EQ(list->itemWidget(list->item(3))->findChild<QLabel*>(QStringLiteral("serviceURL")), nullptr)
        << "a service address that is not HTTP is not offered";
}

// A camera answering the probe with an oversized name and address: its row shows both
// cut to a record's length, with the address it answered from intact.
TEST_F(ScanSheet, OversizedProbeMatchTextsReachTheRowCut)
{
    const QString name(3000, u'名');
    const QString service = QStringLiteral("http://10.77.0.20/") + QString(3000, u'p');
    const QByteArray datagram =
        QStringLiteral("<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
                       "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><e:Body><d:ProbeMatches>"
                       "<d:ProbeMatch><d:Scopes>onvif://www.onvif.org/name/%1</d:Scopes><d:XAddrs>%2</d:XAddrs>"
                       "</d:ProbeMatch></d:ProbeMatches></e:Body></e:Envelope>")
            .arg(name, service)
            .toUtf8();
    const std::optional<OnvifDevice> host = WSDiscovery::parseProbeMatch(datagram);
    ASSERT_TRUE(host);
    uitest::ScriptedLan script;
    script.multicast = {*host};
    open(script);
    buttonTitled(sheet.get(), QStringLiteral("仅组播"))->click();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !store->isScanning(); }));
    auto* list = sheet->findChild<QListWidget*>();
    ASSERT_EQ(list->count(), 1);
    QWidget* row = list->itemWidget(list->item(0));
    const QString prefix = QStringLiteral("onvif://www.onvif.org/name/");
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("name"))->text(), name.left(kMaxRecordTextChars - prefix.size()));
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("serviceURL"))->text(), service.left(kMaxRecordTextChars));
    EXPECT_EQ(store->discovered().value(0).ip, QStringLiteral("10.77.0.20"));
}

TEST_F(ScanSheet, AddAllAddsOnlyNewHostsWithOneSaveEach)
{
    open(lan());
    CameraDevice existing = uitest::makeDevice(QStringLiteral("已接入"));
    existing.onvifURL = QStringLiteral("http://10.77.0.12/onvif/device_service");
    store->add(existing);
    store->autoDiscover(false);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !store->isScanning(); }));
    ASSERT_EQ(store->discovered().size(), 4);

    uitest::type(sheet.get(), "username", QStringLiteral(" admin"));
    uitest::type(sheet.get(), "password", QStringLiteral("pw 1"));
    uitest::LogProbe log(QStringLiteral("扫描"));
    int saves = 0;  // the store saves with every published change of the list
    QObject::connect(store.get(), &DeviceStore::devicesChanged, [&] { ++saves; });
    buttonTitled(sheet.get(), QStringLiteral("全部添加"))->click();

    EXPECT_EQ(saves, 3);
    EXPECT_EQ(storedNames(), (QStringList{"已接入", "C200", "10.77.0.11", "10.77.0.13"}));
    const QList<CameraDevice>& devices = store->devices();
    ASSERT_EQ(devices.size(), 4);
    EXPECT_EQ(devices[1].protocolType, CameraDevice::ProtocolType::Onvif);
    EXPECT_EQ(devices[1].onvifURL, QStringLiteral("http://10.77.0.10:2020/onvif/service"));
    EXPECT_EQ(devices[1].manufacturer, QStringLiteral("TP-Link"));
    EXPECT_EQ(devices[2].onvifURL, QStringLiteral("http://10.77.0.11:8000/onvif/device_service"));
    EXPECT_EQ(devices[3].protocolType, CameraDevice::ProtocolType::Rtsp);
    EXPECT_EQ(devices[3].rtspURL, QStringLiteral("rtsp://10.77.0.13:554/stream1"));
    EXPECT_TRUE(devices[3].onvifURL.isEmpty());
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(devices[i].username, QStringLiteral(" admin")) << "stored as typed";
        EXPECT_EQ(devices[i].password, QStringLiteral("pw 1"));
        EXPECT_TRUE(devices[i].enabled);
    }

    const QStringList lines = log.messages();
    EXPECT_EQ(lines.filter(QStringLiteral("已添加设备")),
              (QStringList{"已添加设备 C200（onvif）", "已添加设备 10.77.0.11（onvif）", "已添加设备 10.77.0.13（rtsp）"}));
    EXPECT_EQ(lines.constLast(), QStringLiteral("批量添加 3 台设备"));
    EXPECT_TRUE(lines.filter(QStringLiteral("未填写账号密码")).isEmpty());

    EXPECT_EQ(sheet->justAddedCount(), 3);
    EXPECT_TRUE(part<QLabel>(sheet.get(), "addedCount")->isVisible());
    EXPECT_TRUE(part<QLabel>(sheet.get(), "addedCount")->text().startsWith(QStringLiteral("已添加 3 台 —— ")));
    EXPECT_FALSE(buttonTitled(sheet.get(), QStringLiteral("全部添加"))->isEnabled());
    auto* list = sheet->findChild<QListWidget*>();
    for (int i = 0; i < list->count(); ++i)
        EXPECT_FALSE(rowView(list, i).addable) << i;

    buttonTitled(sheet.get(), QStringLiteral("仅组播"))->click();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !store->isScanning(); }));
    EXPECT_EQ(sheet->justAddedCount(), 3) << "only 自动探测 resets the counter";
    buttonTitled(sheet.get(), QStringLiteral("自动探测"))->click();
    EXPECT_EQ(sheet->justAddedCount(), 0);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !store->isScanning(); }));
    EXPECT_TRUE(store->discovered().isEmpty()) << "every host is known now";
    EXPECT_TRUE(part<QLabel>(sheet.get(), "emptyTitle")->isVisible());
}

TEST_F(ScanSheet, MissingCredentialsWarnButNeverBlock)
{
    open(lan());
    store->scanOnvifPorts();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !store->isScanning(); }));
    QLabel* hint = part<QLabel>(sheet.get(), "credentialHint");
    EXPECT_TRUE(hint->text().startsWith(QStringLiteral("摄像头基本都要求认证。")));
    uitest::type(sheet.get(), "username", QStringLiteral("   "));
    uitest::type(sheet.get(), "password", QStringLiteral("pw"));
    EXPECT_TRUE(sheet->credentialsEmpty());
    uitest::type(sheet.get(), "username", QStringLiteral("admin"));
    EXPECT_EQ(hint->text(), QStringLiteral("将用于本次添加的所有设备。"));
    uitest::type(sheet.get(), "password", QString());

    uitest::LogProbe log(QStringLiteral("扫描"));
    const OnvifDevice rtspOnly = store->discovered().at(2);
    ASSERT_EQ(rtspOnly.ip, QStringLiteral("10.77.0.12"));
    sheet->add(rtspOnly);
    sheet->add(rtspOnly);  // already added: nothing happens
    EXPECT_EQ(store->devices().size(), 1);
    EXPECT_EQ(sheet->justAddedCount(), 1);
    EXPECT_EQ(log.messages(),
              (QStringList{"10.77.0.12 为纯 RTSP 设备，默认路径 /stream1（未识别厂商，退回通用 /stream1）；若拉不到画面请在编辑里切换厂商预设",
                           "添加 10.77.0.12 时未填写账号密码，若摄像头要求认证将无法出画面",
                           "已添加设备 10.77.0.12（rtsp）"}));
}

}  // namespace
