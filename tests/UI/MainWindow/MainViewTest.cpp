/*
 * Exercises the full MainView on a temporary device store: toolbar actions and sidebar rows go
 * through the view's navigation state to pick the detail screen, and the tests check both the
 * routed DetailScreen and the exact widget class shown. The fixture clears the shared EventStore
 * alert and the EventMonitor subscriptions around each test, as both outlive any one view. Helpers
 * trigger toolbar actions by title, click sidebar rows by title or header prefix, deliver
 * synthetic clicks and collect the symbol names shown on labels. The tests go on to sheets, the
 * empty and filled overview, seek requests, event banners and dialogs, full screen, window titles,
 * toolbar layout and event subscriptions.
 */
#include "Events/EventMonitor.h"
#include "Events/EventStore.h"
#include "UI/DeviceSheets/AddDeviceView.h"
#include "UI/Analysis/AnalysisView.h"
#include "UI/EventDetail/EventDetailDialog.h"
#include "UI/MainWindow/DeviceOverview.h"
#include "UI/Events/EventBannerView.h"
#include "UI/Events/EventListView.h"
#include "UI/Common/FullScreenController.h"
#include "UI/MainWindow/GridCell.h"
#include "UI/LogViewer/LogView.h"
#include "UI/MainWindow/MainView.h"
#include "UI/Live/MultiPlayerView.h"
#include "UI/Playback/PlaybackView.h"
#include "UI/DeviceSheets/ScanView.h"
#include "UI/MainWindow/SidebarListModel.h"
#include "UI/MainWindow/SidebarView.h"
#include "UI/Live/SinglePlayerView.h"
#include "EveryScreen.h"
#include "support/UiFixtures.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

class MainViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both EventStore and EventMonitor are shared; clearing the alert and the subscriptions
        // before the view is built keeps an earlier test's state out of this one.
        EventStore::shared().setAlertEvent(std::nullopt);
        EventMonitor::shared().stopAll();
        view = std::make_unique<MainView>(uitest::makeStore(dir));
        view->show();
    }
    void TearDown() override
    {
        // The view goes first, then the shared state is cleared, so no banner or subscription is
        // left for the next test.
        view.reset();
        EventStore::shared().setAlertEvent(std::nullopt);
        EventMonitor::shared().stopAll();
    }

    // Adds through the view's own store, so the view and the event monitor react as to any other
    // addition; ONVIF is the default, and DeviceListChangesRealignEventSubscriptions shows that
    // only such devices get event subscriptions.
    CameraDevice addDevice(const QString& name, CameraDevice::ProtocolType protocol = CameraDevice::ProtocolType::Onvif)
    {
        const CameraDevice device = uitest::makeDevice(name, protocol);
        view->store().add(device);
        return device;
    }

    void toolbar(const QString& title)
    {
        // Looks the action up by its visible title; a missing one fails the test with that title
        // printed.
        QAction* action = view->toolbarAction(title);
        ASSERT_NE(action, nullptr) << title.toStdString();
        action->trigger();
    }

    void sidebar(const QString& title)
    {
        SidebarListModel* model = view->sidebar()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            const SidebarRow row = model->row(i);
            // Device rows match by exact title; header rows match by prefix, so a header is found
            // by the start of its title.
            if (row.title == title || (row.kind == SidebarRow::Kind::Header && row.title.startsWith(title))) {
                // Emits the list's clicked signal directly instead of sending mouse events, so the
                // handler runs whether or not the row is on screen.
                emit view->sidebar()->list()->clicked(model->index(i));
                return;
            }
        }
        // Reached only when no row matched, so a renamed or missing row fails loudly instead of
        // doing nothing.
        FAIL() << "no sidebar row " << title.toStdString();
    }

    template <typename T>
    T* detail() const
    {
        // Null whenever the current detail widget is of another class, which is how the tests tell
        // which screen is shown.
        return qobject_cast<T*>(view->detailWidget());
    }

    QPushButton* button(QWidget* parent, const QString& text) const
    {
        // findChildren searches all descendants, so buttons nested in inner widgets are found too;
        // the first with matching text wins.
        for (QPushButton* candidate : parent->findChildren<QPushButton*>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

    static void click(QWidget* widget)
    {
        // Press and release at (10,10) in the widget's own coordinates, sent synchronously, so the
        // widget has reacted by the time click() returns.
        const QPointF at(10, 10);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }

    // The symbols the widget's labels show, by name.
    static QStringList symbolsIn(QWidget* widget)
    {
        QStringList names;
        for (QLabel* label : widget->findChildren<QLabel*>()) {
            // Only labels that carry a symbol property and actually draw a pixmap count, so a
            // named symbol that failed to load is not reported.
            if (label->property("symbol").isValid() && !label->pixmap().isNull())
                names << label->property("symbol").toString();
        }
        return names;
    }

    int screenFlags() const
    {
        const NavigationState& s = view->state();
        // The same count as in the navigation test, read from the live view's state.
        return int(s.showMonitor) + int(s.showEvents) + int(s.showPlayback) + int(s.showAnalysis);
    }

    QTemporaryDir dir;
    std::unique_ptr<MainView> view;
};

}  // namespace

TEST_F(MainViewTest, ToolbarAndSidebarPickTheDetailScreen)
{
    const CameraDevice cam = addDevice(QStringLiteral("客厅"));
    struct Case {
        const char* name;
        std::function<void()> act;
        DetailScreen expected;
        const QMetaObject* widget;
    };
    // The cases run in order on one view, each starting where the last left off: the device row
    // clicked while analysis shows opens the single device, while the same row clicked under the
    // grid keeps the grid and only stores the selection.
    const std::vector<Case> cases = {
        {"start", [] {}, DetailScreen::Monitor, &MultiPlayerView::staticMetaObject},
        {"toolbar grid toggle off", [&] { toolbar("多画面监控"); }, DetailScreen::Overview, &DeviceOverview::staticMetaObject},
        {"toolbar events", [&] { toolbar("事件告警"); }, DetailScreen::Events, &EventListView::staticMetaObject},
        {"toolbar playback", [&] { toolbar("录像回放"); }, DetailScreen::Playback, &PlaybackView::staticMetaObject},
        {"toolbar analysis", [&] { toolbar("AI 事件分析"); }, DetailScreen::Analysis, &AnalysisView::staticMetaObject},
        {"sidebar device under analysis", [&] { sidebar("客厅"); }, DetailScreen::SingleDevice,
         &SinglePlayerView::staticMetaObject},
        {"sidebar events", [&] { sidebar("事件告警"); }, DetailScreen::Events, &EventListView::staticMetaObject},
        {"sidebar grid", [&] { sidebar("多画面监控"); }, DetailScreen::Monitor, &MultiPlayerView::staticMetaObject},
        {"sidebar device under the grid", [&] { sidebar("客厅"); }, DetailScreen::Monitor,
         &MultiPlayerView::staticMetaObject},
        {"toolbar grid toggle off with a selection", [&] { toolbar("多画面监控"); }, DetailScreen::SingleDevice,
         &SinglePlayerView::staticMetaObject},
        {"sidebar playback", [&] { sidebar("录像回放"); }, DetailScreen::Playback, &PlaybackView::staticMetaObject},
        {"sidebar analysis", [&] { sidebar("AI 事件分析"); }, DetailScreen::Analysis, &AnalysisView::staticMetaObject},
        {"toolbar grid toggle on from analysis", [&] { toolbar("多画面监控"); }, DetailScreen::Monitor,
         &MultiPlayerView::staticMetaObject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(view->currentScreen(), c.expected);
        ASSERT_NE(view->detailWidget(), nullptr);
        // Comparing metaObject pointers checks the exact class, not just a base class.
        EXPECT_EQ(view->detailWidget()->metaObject(), c.widget);
        EXPECT_LE(screenFlags(), 1);
    }
    // The last case turned the grid on, which must have dropped the device selected two cases
    // earlier.
    EXPECT_FALSE(view->state().selectedDevice) << "turning the grid on clears the selection";
    (void)cam;
}

TEST_F(MainViewTest, SheetsOpenFromToolbarAndOverviewAndResetWhenClosed)
{
    const std::vector<std::pair<QString, const QMetaObject*>> sheets = {
        {QStringLiteral("添加设备"), &AddDeviceView::staticMetaObject},
        {QStringLiteral("扫描"), &ScanView::staticMetaObject},
        {QStringLiteral("日志"), &LogView::staticMetaObject},
    };
    // Each sheet is opened from the toolbar and found among the visible dialogs of that exact
    // class; it must be window-modal, and rejecting it must clear all three sheet flags.
    for (const auto& [title, type] : sheets) {
        SCOPED_TRACE(title.toStdString());
        toolbar(title);
        QDialog* sheet = nullptr;
        for (QDialog* dialog : view->findChildren<QDialog*>()) {
            if (dialog->metaObject() == type && dialog->isVisible())
                sheet = dialog;
        }
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        sheet->reject();
        EXPECT_FALSE(view->state().showAddSheet || view->state().showScanSheet || view->state().showLogSheet);
    }

    toolbar("多画面监控");  // grid off: the empty overview
    auto* overview = detail<DeviceOverview>();
    ASSERT_NE(overview, nullptr);
    // The empty overview has its own add button, which sets the same sheet flag as the toolbar
    // item.
    QPushButton* add = button(overview, QStringLiteral("添加设备"));
    ASSERT_NE(add, nullptr);
    add->click();
    EXPECT_TRUE(view->state().showAddSheet);
}

TEST_F(MainViewTest, OverviewShowsEmptyStateThenCards)
{
    toolbar("多画面监控");
    auto* empty = detail<DeviceOverview>();
    ASSERT_NE(empty, nullptr);
    QStringList texts;
    for (QLabel* label : empty->findChildren<QLabel*>())
        texts << label->text();
    // The empty state shows its two text lines and no cards.
    EXPECT_TRUE(texts.contains(QStringLiteral("暂无设备")));
    EXPECT_TRUE(texts.contains(QStringLiteral("点击右上角「添加设备」或「扫描」接入摄像机")));
    EXPECT_TRUE(empty->cells().isEmpty());
    EXPECT_EQ(symbolsIn(empty), QStringList{QStringLiteral("video.slash")});

    // A device with no name and no ONVIF URL; its card must fall back to showing the RTSP URL.
    CameraDevice unnamed = uitest::makeDevice(QString(), CameraDevice::ProtocolType::Rtsp);
    unnamed.onvifURL.clear();
    view->store().add(unnamed);
    const CameraDevice garage = addDevice(QStringLiteral("车库"));
    addDevice(QStringLiteral("后院"), CameraDevice::ProtocolType::Rtsp);
    auto* overview = detail<DeviceOverview>();
    ASSERT_NE(overview, nullptr);
    // Cards follow the order of addition: the unnamed device, then garage as ONVIF, then the RTSP
    // device.
    ASSERT_EQ(overview->cells().size(), 3);
    EXPECT_EQ(overview->cells()[0]->findChild<QLabel*>(QStringLiteral("name"))->text(), unnamed.rtspURL);
    EXPECT_EQ(overview->cells()[1]->findChild<QLabel*>(QStringLiteral("protocolTag"))->text(), QStringLiteral("ONVIF"));
    EXPECT_EQ(overview->cells()[2]->findChild<QLabel*>(QStringLiteral("protocolTag"))->text(), QStringLiteral("RTSP"));
    // Still cards: the camera symbol on each, and the grid's own symbol on the header button.
    EXPECT_EQ(symbolsIn(overview->cells()[0]), QStringList{QStringLiteral("video")});
    // The header button is found by text; it names the grid's symbol in a property and must also
    // have a loaded icon.
    EXPECT_EQ(button(overview, QStringLiteral("多画面监控"))->property("symbol").toString(), QStringLiteral("rectangle.split.3x1"));
    EXPECT_FALSE(button(overview, QStringLiteral("多画面监控"))->icon().isNull());
    view->resize(1280, 800);  // about 1030 points of detail area: three columns side by side
    // Layout settles after the resize, so the test waits until the third card sits on the first
    // card's row and to the right of the second.
    EXPECT_TRUE(vtltest::waitUntil([&] {
        return overview->cells()[2]->isVisible() && overview->cells()[2]->y() == overview->cells()[0]->y()
               && overview->cells()[2]->x() > overview->cells()[1]->x();
    }));

    // A click on the second card selects garage and opens its live picture.
    click(overview->cells()[1]);
    ASSERT_EQ(view->currentScreen(), DetailScreen::SingleDevice);
    EXPECT_EQ(detail<SinglePlayerView>()->device().id, garage.id);

    // Removing the selected device leaves a stale selection; routing then falls back to the
    // overview, whose grid button turns the grid back on.
    view->store().remove(garage.id);
    EXPECT_EQ(view->currentScreen(), DetailScreen::Overview) << "a deleted selection falls back to the overview";
    button(detail<DeviceOverview>(), QStringLiteral("多画面监控"))->click();
    EXPECT_EQ(view->currentScreen(), DetailScreen::Monitor);
}

TEST(DeviceOverviewLayout, ColumnsOfAtLeast320Points)
{
    // Width to columns: 0 and 319 still give one column, 651 is the last width with one, 652 =
    // 2×320 + 12 is the first with two and 984 = 3×320 + 2×12 the first with three.
    const std::pair<int, int> widths[] = {{0, 1}, {319, 1}, {651, 1}, {652, 2}, {983, 2}, {984, 3}};
    for (const auto& [width, columns] : widths)
        EXPECT_EQ(DeviceOverview::columnCount(width), columns) << width;
}

TEST_F(MainViewTest, SingleViewIsReplacedOnlyWhenConnectionSettingsChange)
{
    CameraDevice cam = addDevice(QStringLiteral("客厅"));
    // navigate() applies an action straight to the view's navigation state, as a toolbar or
    // sidebar action would.
    view->navigate([&](MainNavigation& n) { n.tileOpenAction(cam); });
    QPointer<SinglePlayerView> first = detail<SinglePlayerView>();
    ASSERT_TRUE(first);

    // A rename only updates the shown view in place; the QPointer shows that the same object
    // survives.
    cam.name = QStringLiteral("客厅东");
    view->store().update(cam);
    EXPECT_EQ(detail<SinglePlayerView>(), first.data());
    EXPECT_EQ(first->device().name, cam.name);

    // Changing the stream URL must build a new view for the updated device, as the old one was
    // made for the old connection settings.
    cam.rtspURL = QStringLiteral("rtsp://127.0.0.1:2/stream1");
    view->store().update(cam);
    ASSERT_NE(detail<SinglePlayerView>(), nullptr);
    EXPECT_NE(detail<SinglePlayerView>(), first.data());
    EXPECT_EQ(detail<SinglePlayerView>()->device(), cam);
}

TEST_F(MainViewTest, RepeatedSeekRequestIsAppliedAgain)
{
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // Opening playback from an analysis moment carries a seek request, which the new playback view
    // applies at once.
    view->navigate([&](MainNavigation& n) { n.analysisMomentAction(QStringLiteral("车库"), moment); });
    auto* playback = detail<PlaybackView>();
    ASSERT_NE(playback, nullptr);
    ASSERT_TRUE(playback->appliedRequest());
    const PlaybackSeekRequest first = *playback->appliedRequest();
    EXPECT_EQ(first.camera, QStringLiteral("车库"));

    int applied = 0;
    // Counts applications from here on: the repeated identical request must be applied once more,
    // as its nonce is new, and the plain toolbar playback action must apply nothing.
    QObject::connect(playback, &PlaybackView::seekRequestApplied, [&] { ++applied; });
    view->navigate([&](MainNavigation& n) { n.analysisMomentAction(QStringLiteral("车库"), moment); });
    EXPECT_EQ(detail<PlaybackView>(), playback) << "the shown playback screen takes the new request";
    EXPECT_EQ(applied, 1);
    EXPECT_NE(playback->appliedRequest()->nonce, first.nonce);

    toolbar("录像回放");
    EXPECT_FALSE(view->state().playbackSeek);
    EXPECT_EQ(applied, 1);
}

TEST_F(MainViewTest, AnalysisEventOpensADetailDialogThatHandsTheMomentToPlayback)
{
    toolbar("AI 事件分析");
    auto* analysis = detail<AnalysisView>();
    ASSERT_NE(analysis, nullptr);
    AIEvent event;
    // Two events that differ only by id; opening at index 1 must show the second one.
    event.id = 7;
    event.cameraName = QStringLiteral("车库");
    event.timestamp = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    AIEvent other = event;
    other.id = 8;

    const auto openDialogs = [&] {
        QList<EventDetailDialog*> shown;
        for (EventDetailDialog* dialog : view->findChildren<EventDetailDialog*>()) {
            if (dialog->isVisible())
                shown << dialog;
        }
        return shown;
    };
    emit analysis->eventOpened({event, other}, 1);
    ASSERT_EQ(openDialogs().size(), 1);
    EventDetailDialog* dialog = openDialogs().first();
    EXPECT_EQ(dialog->index(), 1);
    // The dialog deletes itself on close, and every opening makes a new dialog, so each check
    // expects exactly one visible.
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    dialog->closeButton()->click();
    EXPECT_TRUE(openDialogs().isEmpty());

    emit analysis->eventOpened({event}, 0);  // a new dialog for every opening
    ASSERT_EQ(openDialogs().size(), 1);
    // The hand-over button must be shown for this event; clicking it closes the dialog and opens
    // playback seeking to the event's camera and time.
    ASSERT_TRUE(openDialogs().first()->handOverButton()->isVisibleTo(openDialogs().first()));
    openDialogs().first()->handOverButton()->click();
    EXPECT_TRUE(openDialogs().isEmpty());
    ASSERT_EQ(view->currentScreen(), DetailScreen::Playback);
    ASSERT_TRUE(view->state().playbackSeek);
    EXPECT_EQ(view->state().playbackSeek->camera, QStringLiteral("车库"));
    EXPECT_EQ(view->state().playbackSeek->moment, *event.timestamp);
}

TEST_F(MainViewTest, BannerOpensPlaybackOnlyForAnExistingDevice)
{
    CameraDevice cam = addDevice(QStringLiteral("前门"));
    cam.name = QStringLiteral("大门");  // renamed after the event was recorded
    view->store().update(cam);
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(1'700'000'000);

    // The alert names the device by id, and the seek request must take the device's current name,
    // so playback gets the renamed camera.
    EventStore::shared().setAlertEvent(uitest::makeAlert(cam.id, moment));
    ASSERT_NE(view->banner(), nullptr);
    EXPECT_TRUE(view->banner()->isVisible());
    // The banner width stays within EventBannerView::kMaxWidth whatever the window width.
    EXPECT_LE(view->banner()->width(), EventBannerView::kMaxWidth);
    QPushButton* open = button(view->banner(), QStringLiteral("查看"));
    ASSERT_NE(open, nullptr);
    open->click();
    EXPECT_FALSE(EventStore::shared().alertEvent());
    ASSERT_EQ(view->currentScreen(), DetailScreen::Playback);
    ASSERT_TRUE(view->state().playbackSeek);
    EXPECT_EQ(view->state().playbackSeek->camera, QStringLiteral("大门"));
    EXPECT_EQ(view->state().playbackSeek->moment, moment);
    // The banner widget goes away only some time after the alert clears, so the test waits for it.
    ASSERT_TRUE(vtltest::waitUntil([&] { return view->banner() == nullptr; }));

    toolbar("事件告警");
    // An alert for an id that no stored device has: opening it clears the alert and leaves the
    // events screen as it was.
    EventStore::shared().setAlertEvent(uitest::makeAlert(QUuid::createUuid(), moment));
    ASSERT_NE(view->banner(), nullptr);
    button(view->banner(), QStringLiteral("查看"))->click();
    EXPECT_FALSE(EventStore::shared().alertEvent());
    EXPECT_EQ(view->currentScreen(), DetailScreen::Events) << "a gone device only clears the banner";

    EventStore::shared().setAlertEvent(uitest::makeAlert(cam.id, moment));
    // Dismissing clears the alert without any change of screen.
    view->banner()->findChild<QPushButton*>(QStringLiteral("dismissButton"))->click();
    EXPECT_FALSE(EventStore::shared().alertEvent());
    EXPECT_EQ(view->currentScreen(), DetailScreen::Events);
}

// "查看" on a banner opens playback and keeps the selected device; a click on that
// device's row (a real press and release on the list) must still bring its picture back.
TEST_F(MainViewTest, ClickingTheSelectedDeviceAgainShowsItAfterABannerOpenedPlayback)
{
    view->resize(1200, 800);
    const CameraDevice cam = addDevice(QStringLiteral("客厅"));
    QListView* list = view->sidebar()->list();
    // Clicks with a real press and release on the viewport at the centre of the device's row, so
    // the list's own click handling runs.
    const auto clickRow = [&] {
        const std::optional<int> row = view->sidebar()->model()->rowOfDevice(cam.id);
        ASSERT_TRUE(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(view->sidebar()->model()->index(*row)).center());
    };
    // Grid off first, so the row click opens the single device instead of only selecting under the
    // grid.
    toolbar("多画面监控");
    clickRow();
    ASSERT_EQ(view->currentScreen(), DetailScreen::SingleDevice);

    EventStore::shared().setAlertEvent(uitest::makeAlert(cam.id, QDateTime::fromSecsSinceEpoch(1'700'000'000)));
    ASSERT_NE(view->banner(), nullptr);
    button(view->banner(), QStringLiteral("查看"))->click();
    ASSERT_EQ(view->currentScreen(), DetailScreen::Playback);
    ASSERT_EQ(view->state().selectedDevice, cam.id);

    // After the banner the device is still selected while playback shows; this click must reopen
    // its live picture and leave no screen flag set.
    clickRow();
    EXPECT_EQ(view->currentScreen(), DetailScreen::SingleDevice);
    ASSERT_NE(detail<SinglePlayerView>(), nullptr);
    EXPECT_EQ(view->state().selectedDevice, cam.id);
    EXPECT_EQ(screenFlags(), 0);
}

TEST_F(MainViewTest, FullScreenHidesToolbarAndSidebarButNotTheBanner)
{
    // The alert is raised before full screen, so there is a banner to check while toolbar and
    // sidebar are hidden.
    EventStore::shared().setAlertEvent(uitest::makeAlert(QUuid::createUuid()));
    view->fullscreen().enterFullScreen();
    ASSERT_TRUE(vtltest::waitUntil([&] { return view->fullscreen().isFullScreen(); }));
    EXPECT_TRUE(view->toolbar()->isHidden());
    EXPECT_TRUE(view->sidebar()->isHidden());
    ASSERT_NE(view->banner(), nullptr);
    EXPECT_TRUE(view->banner()->isVisible());

    view->fullscreen().exitFullScreen();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !view->fullscreen().isFullScreen(); }));
    EXPECT_FALSE(view->toolbar()->isHidden());
    EXPECT_FALSE(view->sidebar()->isHidden());

    // Outside full screen the sidebar item hides the list, and its tooltip then switches to the
    // show-list text.
    toolbar("设备列表");
    EXPECT_TRUE(view->sidebar()->isHidden());
    EXPECT_EQ(view->toolbarAction(QStringLiteral("设备列表"))->toolTip(), QStringLiteral("显示设备列表"));
}

TEST_F(MainViewTest, FullScreenEnteredByTheWindowManagerGivesTheToolbarBackOnLeaving)
{
    // The window manager's own key or menu changes the window state; nothing asks the controller.
    view->setWindowState(view->windowState() | Qt::WindowFullScreen);
    ASSERT_TRUE(vtltest::waitUntil([&] { return view->fullscreen().isFullScreen(); }));
    EXPECT_TRUE(view->toolbar()->isHidden());
    EXPECT_TRUE(view->sidebar()->isHidden());

    // Leaving by the window state alone must still bring the toolbar and sidebar back.
    view->setWindowState(view->windowState() & ~Qt::WindowFullScreen);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !view->fullscreen().isFullScreen(); }));
    EXPECT_FALSE(view->toolbar()->isHidden());
    EXPECT_FALSE(view->sidebar()->isHidden());

    // And once more through the grid's toolbar item, out by the window manager.
    toolbar("全屏");
    ASSERT_TRUE(vtltest::waitUntil([&] { return view->fullscreen().isFullScreen(); }));
    // Entered through the controller but left by the window state, the toolbar must still return.
    view->setWindowState(view->windowState() & ~Qt::WindowFullScreen);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !view->fullscreen().isFullScreen(); }));
    EXPECT_FALSE(view->toolbar()->isHidden());
}

TEST_F(MainViewTest, TitleAndFullScreenItemFollowTheScreenShown)
{
    QAction* fullScreen = view->toolbarAction(QStringLiteral("全屏"));
    ASSERT_NE(fullScreen, nullptr);
    EXPECT_EQ(fullScreen->toolTip(), QStringLiteral("进入全屏（ESC 退出）"));
    // Each step may trigger a toolbar item, then checks the screen, the window title and whether
    // the full-screen item shows; only the grid screen takes its own name as the title and shows
    // that item, the other screens keep the application name.
    struct {
        const char* toolbarButton;
        DetailScreen screen;
        const char* title;
        bool fullScreenItem;
    } steps[] = {
        {nullptr, DetailScreen::Monitor, "多画面监控", true},
        {"事件告警", DetailScreen::Events, "Vistrel", false},
        {"多画面监控", DetailScreen::Monitor, "多画面监控", true},
        {"录像回放", DetailScreen::Playback, "Vistrel", false},
        {"AI 事件分析", DetailScreen::Analysis, "Vistrel", false},
        {"多画面监控", DetailScreen::Monitor, "多画面监控", true},
        {"多画面监控", DetailScreen::Overview, "Vistrel", false},
    };
    for (const auto& step : steps) {
        if (step.toolbarButton)
            toolbar(QString::fromUtf8(step.toolbarButton));
        SCOPED_TRACE(step.toolbarButton ? step.toolbarButton : "start");
        ASSERT_EQ(view->currentScreen(), step.screen);
        EXPECT_EQ(view->windowTitle(), QString::fromUtf8(step.title));
        EXPECT_EQ(fullScreen->isVisible(), step.fullScreenItem);
    }
    // The item starts full screen, and is gone while in it.
    toolbar("多画面监控");
    fullScreen->trigger();
    ASSERT_TRUE(vtltest::waitUntil([&] { return view->fullscreen().isFullScreen(); }));
    EXPECT_FALSE(fullScreen->isVisible());
    view->fullscreen().exitFullScreen();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !view->fullscreen().isFullScreen(); }));
    EXPECT_TRUE(fullScreen->isVisible());
}

// A screen's own toolbar item takes a place kept for it: the seven navigation buttons
// stay where the pointer last found them, whichever screen shows, at any window width.
TEST_F(MainViewTest, ToolbarButtonsKeepTheirPlacesOnEveryScreen)
{
    const CameraDevice cam = addDevice(QStringLiteral("客厅"), CameraDevice::ProtocolType::Rtsp);
    const char* const buttons[] = {"多画面监控", "事件告警", "录像回放", "AI 事件分析", "添加设备", "扫描", "日志"};
    const QList<mainwindowtest::ScreenStep> screens = mainwindowtest::everyScreen(cam);
    // For every size in kWindowSizes and every screen that everyScreen() reaches, each button's
    // rectangle must match the one found on the first screen at that size.
    for (const QSize size : mainwindowtest::kWindowSizes) {
        view->resize(size);
        QList<QRect> first;
        for (const auto& [name, go] : screens) {
            SCOPED_TRACE(testing::Message() << name << " at " << size.width());
            view->navigate(go);
            // Flushes pending layout requests so the toolbar has placed its buttons before they
            // are measured.
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);  // the toolbar settles
            QList<QRect> places;
            for (const char* title : buttons) {
                QWidget* button = view->toolbar()->widgetForAction(view->toolbarAction(QString::fromUtf8(title)));
                ASSERT_NE(button, nullptr) << title;
                EXPECT_TRUE(button->isVisible()) << title;
                // Rectangles are mapped into the view, so a shift of the toolbar itself would
                // count as a move too.
                places << QRect(button->mapTo(view.get(), QPoint()), button->size());
            }
            if (first.isEmpty())
                first = places;
            for (int i = 0; i < places.size(); ++i)
                EXPECT_EQ(places[i], first[i]) << buttons[i];
        }
    }
}

TEST_F(MainViewTest, EveryToolbarButtonHasItsSymbol)
{
    // Every toolbar title must give an action whose icon is set and also renders a 16×16 pixmap,
    // so an icon that names an image that fails to load is caught.
    for (const char* title : {"设备列表", "多画面监控", "事件告警", "录像回放", "AI 事件分析", "添加设备", "扫描", "日志", "全屏"}) {
        QAction* action = view->toolbarAction(QString::fromUtf8(title));
        ASSERT_NE(action, nullptr) << title;
        EXPECT_FALSE(action->icon().isNull()) << title;
        EXPECT_FALSE(action->icon().pixmap(16, 16).isNull()) << title;
    }
}

TEST_F(MainViewTest, DeviceListChangesRealignEventSubscriptions)
{
    const CameraDevice onvif = addDevice(QStringLiteral("客厅"));
    const CameraDevice rtsp = addDevice(QStringLiteral("后院"), CameraDevice::ProtocolType::Rtsp);
    // Adding both devices subscribes only the ONVIF one to events.
    EXPECT_EQ(EventMonitor::shared().subscribedDevices(), QSet<QUuid>{onvif.id});

    // Disabling the only subscribed device through an update must drop its subscription.
    CameraDevice disabled = onvif;
    disabled.enabled = false;
    view->store().update(disabled);
    EXPECT_TRUE(EventMonitor::shared().subscribedDevices().isEmpty());
    (void)rtsp;
}
