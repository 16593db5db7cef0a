#include "ScriptedDiscovery.h"
#include "SheetHelpers.h"
#include "UI/DeviceSheets/AddDeviceView.h"
#include "UI/DeviceSheets/ScanView.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// Renders both device sheets as a user would see them. With VTL_SHOT_DIR set the
// pictures are kept there for a look; otherwise they go to a temporary folder.
TEST(SheetScreenshots, BothSheetsRenderWithContent)
{
    QTemporaryDir dir;
    const QString out = qEnvironmentVariableIsSet("VTL_SHOT_DIR") ? qEnvironmentVariable("VTL_SHOT_DIR") : dir.path();
    QDir().mkpath(out);

    uitest::ScriptedLan lan;
    lan.multicast = {uitest::wsHost(QStringLiteral("10.77.0.10"), QStringLiteral("http://10.77.0.10:2020/onvif/service"),
                                    QStringLiteral("C200"))};
    lan.hits = {{QStringLiteral("10.77.0.10"), {554, 2020}}, {QStringLiteral("10.77.0.11"), {554, 8000}},
                {QStringLiteral("10.77.0.12"), {554}}};
    std::unique_ptr<DeviceStore> store(uitest::makeScriptedStore(dir, lan));

    auto add = std::make_unique<AddDeviceView>(store.get(), std::nullopt, nullptr);
    add->setAttribute(Qt::WA_DeleteOnClose, false);
    add->show();
    uitest::type(add.get(), "name", QStringLiteral("前门"));
    uitest::type(add.get(), "username", QStringLiteral("admin"));
    uitest::type(add.get(), "rtspURL", QStringLiteral("rtsp://10.77.0.10:554/stream1"));
    const QImage addShot = add->grab().toImage();
    ASSERT_TRUE(addShot.save(out + QStringLiteral("/add-device-sheet.png")));
    EXPECT_EQ(addShot.size(), QSize(520, 620) * addShot.devicePixelRatio());

    store->autoDiscover(false);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !store->isScanning(); }));
    auto scan = std::make_unique<ScanView>(store.get(), nullptr);
    scan->setAttribute(Qt::WA_DeleteOnClose, false);
    scan->show();
    scan->add(store->discovered().first());
    const QImage scanShot = scan->grab().toImage();
    ASSERT_TRUE(scanShot.save(out + QStringLiteral("/scan-sheet.png")));
    EXPECT_EQ(scanShot.size(), QSize(640, 520) * scanShot.devicePixelRatio());
}

}  // namespace
