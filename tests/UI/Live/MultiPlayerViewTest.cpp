// The live grid: tiles per page, paging with the device list, tiles kept by connection,
// the auto-hiding bar in full screen, and four live pictures from the local servers.
#include "support/LogProbe.h"
#include "MonitorCellFixtures.h"
#include "UI/Common/FullScreenController.h"
#include "UI/Live/GridControlBar.h"
#include "UI/Live/MonitorCell.h"
#include "UI/Live/MultiPlayerView.h"
#include "UI/Common/PresentationOptions.h"
#include "support/UiFixtures.h"
#include "Player/PlayerViewModel.h"
#include "Video/VideoDisplayView.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class MultiPlayerViewTest : public ::testing::Test {
protected:
    void SetUp() override { PresentationOptions::apply(0); }
    void TearDown() override
    {
        delete view;
        delete store;
        PresentationOptions::apply(0);
    }

    // Devices without addresses: tiles fail at once and nothing touches the network.
    void addDevices(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(store->add(livetest::rtspCamera(QStringLiteral("cam%1").arg(store->devices().size()), "")));
    }

    void showGrid(double timeScale = 0.05)
    {
        view = new MultiPlayerView(
            store, &fullscreen, [this](const CameraDevice& d) { opened << d.name; },
            [this](const CameraDevice& d) { edited << d.name; }, LiveEnvironment::scaled(timeScale));
        window.setCentralWidget(view);
        window.resize(960, 600);
        window.show();
        QCoreApplication::processEvents();
    }

    QStringList tileNames() const
    {
        QStringList names;
        for (MonitorCell* tile : view->tiles())
            names << tile->device().name;
        return names;
    }

    QTemporaryDir dir;
    DeviceStore* store = uitest::makeStore(dir);
    QMainWindow window;
    FullScreenController fullscreen{&window};
    QPointer<MultiPlayerView> view;
    QStringList opened;
    QStringList edited;
};

TEST_F(MultiPlayerViewTest, EmptyListShowsTheEmptyStateAndNoPageGroup)
{
    showGrid();
    EXPECT_EQ(view->gridLayout(), GridLayout::Single);
    EXPECT_TRUE(view->tiles().isEmpty());
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_EQ(view->pageCount(), 1);
    EXPECT_EQ(view->controlBar()->pageText(), "");
    const QLabel* symbol = view->emptyState()->findChild<QLabel*>(QStringLiteral("emptySymbol"));
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->property("symbol").toString(), "video.slash");
    EXPECT_EQ(symbol->pixmap().deviceIndependentSize().toSize(), QSize(48, 48));
    EXPECT_EQ(view->windowTitle(), "多画面监控");  // the title the window takes while the grid is shown
}

TEST_F(MultiPlayerViewTest, PagesFollowTheListAndTheButtons)
{
    addDevices(7);
    showGrid();
    ASSERT_EQ(view->gridLayout(), GridLayout::Hex);
    view->chooseLayout(GridLayout::Quad);
    EXPECT_EQ(tileNames(), (QStringList{"cam0", "cam1", "cam2", "cam3"}));
    GridControlBar* bar = view->controlBar();
    EXPECT_EQ(bar->pageText(), "1/2");
    EXPECT_FALSE(bar->previousButton()->isEnabled());
    bar->nextButton()->click();
    EXPECT_EQ(bar->pageText(), "2/2");
    EXPECT_EQ(tileNames(), (QStringList{"cam4", "cam5", "cam6"}));
    EXPECT_FALSE(bar->nextButton()->isEnabled());

    // Second page of quad: two rows of half height, the third tile alone on the left.
    const QList<MonitorCell*> tiles = view->tiles();
    const int w = view->width(), h = view->height();
    EXPECT_NEAR(tiles[0]->width(), w / 2, 1);
    EXPECT_NEAR(tiles[0]->height(), h / 2, 1);
    EXPECT_EQ(tiles[2]->x(), 0);
    EXPECT_NEAR(tiles[2]->y(), h / 2, 1);

    bar->previousButton()->click();
    EXPECT_EQ(bar->pageText(), "1/2");
    addDevices(1);  // on page 1 of 2: to the last page
    EXPECT_EQ(bar->pageText(), "2/2");
    addDevices(1);  // the last page was full: a new page
    EXPECT_EQ(bar->pageText(), "3/3");
    EXPECT_EQ(tileNames(), QStringList{"cam8"});
    ASSERT_TRUE(store->remove(store->devices().last().id));
    EXPECT_EQ(bar->pageText(), "2/2") << "the page is gone: the last remaining one";

    view->chooseLayout(GridLayout::Single);
    EXPECT_EQ(bar->pageText(), "2/8");
    for (int i = 0; i < 3; ++i)
        bar->nextButton()->click();
    EXPECT_EQ(bar->pageText(), "5/8");
    bar->layoutButton(GridLayout::Hex)->click();
    EXPECT_EQ(bar->pageText(), "2/2");
    bar->layoutButton(GridLayout::Single)->click();
    EXPECT_EQ(bar->pageText(), "2/8");
}

TEST_F(MultiPlayerViewTest, TilesAreKeptByConnectionAndOpenTheirDevice)
{
    addDevices(3);
    showGrid();
    ASSERT_EQ(view->tiles().size(), 3);
    QPointer<MonitorCell> first = view->tiles()[0];
    QPointer<MonitorCell> second = view->tiles()[1];
    PlayerViewModel* secondPlayer = second->player();

    CameraDevice renamed = store->devices()[0];
    renamed.name = "前门";
    ASSERT_TRUE(store->update(renamed));
    CameraDevice readdressed = store->devices()[1];
    readdressed.rtspURL = "rtsp://127.0.0.1:1/other";
    ASSERT_TRUE(store->update(readdressed));

    ASSERT_EQ(view->tiles().size(), 3);
    EXPECT_EQ(view->tiles()[0], first.data()) << "a new name keeps the tile and its player";
    EXPECT_EQ(view->tiles()[0]->device().name, "前门");
    EXPECT_NE(view->tiles()[1], second.data()) << "a new address replaces the tile";
    EXPECT_EQ(secondPlayer->state().kind, PlayerViewModel::PlaybackState::Kind::idle) << "the old player stopped";
    QCoreApplication::processEvents();

    livetest::click(view->tiles()[2]);
    EXPECT_EQ(opened, QStringList{"cam2"});
}

TEST_F(MultiPlayerViewTest, DevicesSharingAnIdentifierEachKeepOneTile)
{
    // A hand-edited list can repeat an entry; each entry gets its own tile, and no tile is
    // left behind, still playing, when the grid is redrawn.
    const CameraDevice copied = livetest::rtspCamera(QStringLiteral("cam0"), "");
    ASSERT_TRUE(store->add(copied));
    ASSERT_TRUE(store->add(copied));
    showGrid();
    addDevices(1);  // a redraw

    const QList<MonitorCell*> shown = view->tiles();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_NE(shown[0], shown[1]);
    for (MonitorCell* tile : view->findChildren<MonitorCell*>(Qt::FindDirectChildrenOnly)) {
        if (!shown.contains(tile)) {
            EXPECT_FALSE(tile->isVisible()) << "a tile that is not on the page still shows";
        }
    }
}

TEST_F(MultiPlayerViewTest, FullScreenHintAndAutoHidingBar)
{
    addDevices(2);
    showGrid(0.05);  // hide after 150 ms, hint for 125 ms
    EXPECT_TRUE(view->controlsVisible());
    fullscreen.enterFullScreen();
    ASSERT_TRUE(vtltest::waitUntil([&] { return fullscreen.isFullScreen(); }));
    EXPECT_TRUE(view->escHintVisible());
    ASSERT_TRUE(vtltest::waitUntil([&] { return !view->escHintVisible() && !view->controlsVisible(); }));

    // Activity shows the bar at once; it hides again after the quiet time.
    vtltest::spinFor(200ms);  // past the monitor's throttle
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window.windowHandle(), &move);
    EXPECT_TRUE(view->controlsVisible());
    ASSERT_TRUE(vtltest::waitUntil([&] { return !view->controlsVisible(); }));

    // Leaving full screen during the count leaves the bar visible for good.
    vtltest::spinFor(200ms);
    QApplication::sendEvent(window.windowHandle(), &move);
    fullscreen.exitFullScreen();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !fullscreen.isFullScreen(); }));
    EXPECT_FALSE(view->escHintVisible());
    vtltest::spinFor(500ms);
    EXPECT_TRUE(view->controlsVisible());
}

TEST_F(MultiPlayerViewTest, QuadOfFourLiveDevicesShowsFourPictures)
{
    vtltest::FixtureProcess server;
    ASSERT_TRUE(livetest::startRtspServer(server)) << server.output().toStdString();
    OnvifFakeCamera camera;
    ASSERT_TRUE(camera.start({"--rtsp-uri", livetest::rtspAddress(server)})) << camera.output().toStdString();

    ASSERT_TRUE(store->add(livetest::rtspCamera("h264", livetest::rtspAddress(server))));
    ASSERT_TRUE(store->add(livetest::rtspCamera("h265", livetest::rtspAddress(server, "/h265"))));
    ASSERT_TRUE(store->add(livetest::onvifCamera("onvif", camera.deviceURL())));
    // Sub-stream to a closed port: falls back once to the working main stream.
    CameraDevice fallback = livetest::rtspCamera("fallback", livetest::rtspAddress(server));
    const vtltest::RefusingTcpPort refusing;
    fallback.subStreamURL = QStringLiteral("rtsp://127.0.0.1:%1/h264").arg(refusing.port());
    ASSERT_TRUE(store->add(fallback));

    uitest::LogProbe log(QStringLiteral("监控"));
    showGrid(0.02);
    ASSERT_EQ(view->gridLayout(), GridLayout::Quad);
    const QList<MonitorCell*> tiles = view->tiles();
    ASSERT_EQ(tiles.size(), 4);
    ASSERT_TRUE(vtltest::waitUntil([&] {
        return std::all_of(tiles.begin(), tiles.end(), [](MonitorCell* t) { return t->player()->hasFirstFrame(); });
    }, 90s)) << log.messages().join('\n').toStdString();
    // A first frame queued is not yet one drawn: on a loaded machine the paint comes later.
    QImage shot;
    const auto allLit = [&] {
        shot = view->grab().toImage();
        return std::all_of(tiles.begin(), tiles.end(),
                           [&](MonitorCell* t) { return livetest::litShare(shot, t->geometry()) > 0.5; });
    };
    EXPECT_TRUE(vtltest::waitUntil(allLit, 60s));
    for (MonitorCell* tile : tiles) {
        EXPECT_GT(livetest::litShare(shot, tile->geometry()), 0.5) << tile->device().name.toStdString();
    }
    EXPECT_TRUE(tiles[3]->fellBackToMain());
    EXPECT_EQ(log.messages().filter("回退主码流").size(), 1);
    if (!qEnvironmentVariableIsEmpty("VTL_SHOT_DIR"))
        shot.save(qEnvironmentVariable("VTL_SHOT_DIR") + "/quad.png");
}

}  // namespace
