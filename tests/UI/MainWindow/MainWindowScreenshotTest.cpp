#include "Log/LogCenter.h"
#include "UI/LogViewer/LogView.h"
#include "UI/MainWindow/MainView.h"
#include "UI/MainWindow/SidebarView.h"
#include "support/TestSupport.h"
#include "support/UiFixtures.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>

// Renders the window as a user sees it: toolbar, sidebar, the grid's empty state, and
// the log viewer with a two-line entry. With VTL_SHOT_DIR set the pictures are kept
// there for a look; otherwise they go to a temporary folder.
TEST(MainWindowScreenshots, WindowGridAndLogViewerRender)
{
    QTemporaryDir dir;
    const QString out = qEnvironmentVariableIsSet("VTL_SHOT_DIR") ? qEnvironmentVariable("VTL_SHOT_DIR") : dir.path();
    QDir().mkpath(out);

    MainView empty(uitest::makeStore(dir));
    empty.resize(1100, 640);
    empty.show();
    vtltest::spinFor(std::chrono::milliseconds(200));
    const QImage window = empty.grab().toImage();
    ASSERT_TRUE(window.save(out + QStringLiteral("/main-window-empty-grid.png")));
    ASSERT_TRUE(empty.toolbar()->grab().toImage().save(out + QStringLiteral("/toolbar.png")));

    QTemporaryDir devicesDir;
    MainView withDevices(uitest::makeStore(devicesDir));
    CameraDevice garage = uitest::makeDevice(QStringLiteral("车库"));
    CameraDevice door = uitest::makeDevice(QStringLiteral("前门"), CameraDevice::ProtocolType::Rtsp);
    door.password.clear();
    withDevices.store().add(garage);
    withDevices.store().add(door);
    withDevices.resize(1100, 640);
    withDevices.show();
    withDevices.navigate([&](MainNavigation& n) { n.select(door.id); });
    vtltest::spinFor(std::chrono::milliseconds(200));
    ASSERT_TRUE(withDevices.sidebar()->grab().toImage().save(out + QStringLiteral("/sidebar-selected-row.png")));

    LogCenter::shared().log(LogLevel::Error, QStringLiteral("播放"),
                            QStringLiteral("拉流失败：RTSP 连接失败：连接被拒绝\n第二行：请确认摄像头在线、端口 554 可达"));
    LogCenter::shared().log(LogLevel::Info, QStringLiteral("启动"), QStringLiteral("一行普通信息"));
    // Other threads (the players' failing connections) log too, so the line need not stay last.
    ASSERT_TRUE(vtltest::waitUntil([] {
        const QList<LogEntry>& entries = LogCenter::shared().entries();
        return std::any_of(entries.cbegin(), entries.cend(),
                           [](const LogEntry& entry) { return entry.message == QStringLiteral("一行普通信息"); });
    }));
    LogView log(nullptr);
    log.resize(760, 480);
    log.show();
    vtltest::spinFor(std::chrono::milliseconds(200));
    const QImage logShot = log.grab().toImage();
    ASSERT_TRUE(logShot.save(out + QStringLiteral("/log-viewer.png")));
    EXPECT_GE(logShot.width(), 760);
}
