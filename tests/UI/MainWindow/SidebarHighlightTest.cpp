#include "Events/EventMonitor.h"
#include "Events/EventStore.h"
#include "UI/Events/EventBannerView.h"
#include "UI/MainWindow/MainView.h"
#include "UI/MainWindow/SidebarListModel.h"
#include "UI/MainWindow/SidebarView.h"
#include "support/TestSupport.h"
#include "support/UiFixtures.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// The sidebar rows the style marks: the current row and every selected row.
struct Marked {
    QString current;
    QStringList selected;
};

Marked marked(SidebarView* sidebar)
{
    Marked out;
    QListView* list = sidebar->list();
    const QModelIndex current = list->currentIndex();
    if (current.isValid())
        out.current = sidebar->model()->row(current.row()).title;
    for (int i = 0; i < sidebar->model()->rowCount(); ++i) {
        if (list->selectionModel()->isSelected(sidebar->model()->index(i)))
            out.selected << sidebar->model()->row(i).title;
    }
    return out;
}

void clickSidebarRow(SidebarView* sidebar, const QString& title)
{
    for (int i = 0; i < sidebar->model()->rowCount(); ++i) {
        if (sidebar->model()->row(i).title == title) {
            QListView* list = sidebar->list();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(sidebar->model()->index(i)).center());
            return;
        }
    }
    ADD_FAILURE() << "no sidebar row " << title.toStdString();
}

// A window with the sidebar shown and no alert.
class SidebarHighlight : public ::testing::Test {
protected:
    SidebarHighlight()
    {
        EventStore::shared().setAlertEvent(std::nullopt);
        view.resize(1200, 800);
        view.show();
    }

    QTemporaryDir dir;
    MainView view{uitest::makeStore(dir)};
    SidebarView* sidebar = view.sidebar();
};

// Whoever navigates (the user in the sidebar, the toolbar, the alert banner's hand-over,
// a device added from a sheet), the sidebar marks the entry of the screen shown, or the
// selected device; between two navigations the keys still move the mark.
TEST_F(SidebarHighlight, FollowsNavigationMadeByTheProgram)
{
    const CameraDevice room = uitest::makeDevice(QStringLiteral("客厅"), CameraDevice::ProtocolType::Rtsp);
    view.store().add(room);

    struct Step {
        const char* name;
        std::function<void()> act;
        QString current;
        QStringList selected;
    };
    const QList<Step> steps = {
        {"start", [] {}, "多画面监控", {}},
        {"sidebar analysis", [&] { clickSidebarRow(sidebar, "AI 事件分析"); }, "AI 事件分析", {}},
        {"alert banner hands over to playback",
         [&] {
             EventStore::shared().setAlertEvent(uitest::makeAlert(room.id));
             ASSERT_NE(view.banner(), nullptr);
             for (QPushButton* button : view.banner()->findChildren<QPushButton*>()) {
                 if (button->text() == QStringLiteral("查看"))
                     QTest::mouseClick(button, Qt::LeftButton);
             }
         },
         "录像回放", {}},
        {"a device added while playback is shown, the list gets the focus back",
         [&] {
             view.store().add(uitest::makeDevice(QStringLiteral("车库"), CameraDevice::ProtocolType::Rtsp));
             sidebar->list()->setFocus(Qt::OtherFocusReason);
             QApplication::processEvents();
         },
         "录像回放", {}},
        {"toolbar events", [&] { view.toolbarAction(QStringLiteral("事件告警"))->trigger(); }, "事件告警", {}},
        {"sidebar device", [&] { clickSidebarRow(sidebar, "客厅"); }, "客厅", {"客厅"}},
        {"toolbar analysis", [&] { view.toolbarAction(QStringLiteral("AI 事件分析"))->trigger(); }, "AI 事件分析", {}},
        {"sidebar grid", [&] { clickSidebarRow(sidebar, "多画面监控"); }, "多画面监控", {}},
        {"the arrow key walks on, and a new event leaves the row where the user put it",
         [&] {
             QTest::keyClick(sidebar->list(), Qt::Key_Down, Qt::ControlModifier);  // moves without selecting
             EventStore::shared().ingest(room.id, room.name, QStringLiteral("tns1:VideoSource/MotionAlarm"), true, false,
                                         QDateTime::currentDateTime(), {});
         },
         "事件告警", {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const Marked now = marked(sidebar);
        EXPECT_EQ(now.current.toStdString(), step.current.toStdString());
        EXPECT_EQ(now.selected.join(u',').toStdString(), step.selected.join(u',').toStdString());
    }
    EventStore::shared().setAlertEvent(std::nullopt);
    EventMonitor::shared().stopAll();
}

// The keyboard drives the sidebar as the pointer does: a plain arrow key onto a device
// selects it and the window shows it; onto a screen entry it only marks the entry, and
// Return opens what the marked row names.
TEST_F(SidebarHighlight, ArrowKeysAndReturnSelectAndShow)
{
    QList<CameraDevice> cameras;
    for (const char* name : {"客厅", "车库", "后院"}) {
        cameras << uitest::makeDevice(QString::fromUtf8(name), CameraDevice::ProtocolType::Rtsp);
        view.store().add(cameras.last());
    }
    view.toolbarAction(QStringLiteral("多画面监控"))->trigger();  // the grid off: a chosen camera shows alone
    clickSidebarRow(sidebar, "客厅");
    view.activateWindow();
    ASSERT_TRUE(vtltest::waitUntil([&] { return view.isActiveWindow(); }));
    sidebar->list()->setFocus(Qt::OtherFocusReason);

    struct Step {
        const char* name;
        Qt::Key key;
        QString current;
        std::optional<QUuid> selected;
        DetailScreen screen;
    };
    const Step steps[] = {
        {"down to the next camera", Qt::Key_Down, "车库", cameras[1].id, DetailScreen::SingleDevice},
        {"down again", Qt::Key_Down, "后院", cameras[2].id, DetailScreen::SingleDevice},
        {"and back up", Qt::Key_Up, "车库", cameras[1].id, DetailScreen::SingleDevice},
        {"up to the first camera", Qt::Key_Up, "客厅", cameras[0].id, DetailScreen::SingleDevice},
        {"past the header onto an entry, which only marks it", Qt::Key_Up, "AI 事件分析", cameras[0].id,
         DetailScreen::SingleDevice},
        {"Return opens the entry", Qt::Key_Return, "AI 事件分析", std::nullopt, DetailScreen::Analysis},
        {"down onto a camera leaves the analysis for it", Qt::Key_Down, "客厅", cameras[0].id, DetailScreen::SingleDevice},
        // Home and Page Up aim at the "监控" title, which no one can choose.
        {"Home passes the section title to the first entry", Qt::Key_Home, "多画面监控", cameras[0].id,
         DetailScreen::SingleDevice},
        {"down to the next entry", Qt::Key_Down, "事件告警", cameras[0].id, DetailScreen::SingleDevice},
        {"Page Up passes the section title to the first entry", Qt::Key_PageUp, "多画面监控", cameras[0].id,
         DetailScreen::SingleDevice},
        {"Return opens the entry Page Up marked", Qt::Key_Return, "多画面监控", std::nullopt, DetailScreen::Monitor},
        {"Page Down goes to the last camera", Qt::Key_PageDown, "后院", cameras[2].id, DetailScreen::Monitor},
        {"up to the camera before it", Qt::Key_Up, "车库", cameras[1].id, DetailScreen::Monitor},
        {"End goes to the last camera", Qt::Key_End, "后院", cameras[2].id, DetailScreen::Monitor},
        {"Return on the chosen camera keeps it", Qt::Key_Return, "后院", cameras[2].id, DetailScreen::Monitor},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The keys go where the focus is, which no screen shown takes from the list.
        ASSERT_EQ(QApplication::focusWidget(), sidebar->list());
        QTest::keyClick(QApplication::focusWidget(), step.key);
        QApplication::processEvents();  // a redraw, which must keep the mark where the key put it
        EXPECT_EQ(view.state().selectedDevice, step.selected);
        EXPECT_EQ(view.currentScreen(), step.screen);
        const Marked now = marked(sidebar);
        EXPECT_EQ(now.current.toStdString(), step.current.toStdString());
        QStringList selected;
        for (const CameraDevice& camera : cameras) {
            if (camera.id == step.selected)
                selected << camera.name;
        }
        EXPECT_EQ(now.selected.join(u',').toStdString(), selected.join(u',').toStdString());
    }
    // The playback a banner's "查看" opened gives way to the camera Return chooses again.
    EventStore::shared().setAlertEvent(uitest::makeAlert(cameras[2].id));
    ASSERT_NE(view.banner(), nullptr);
    view.openBanner();
    ASSERT_EQ(view.currentScreen(), DetailScreen::Playback);
    ASSERT_EQ(QApplication::focusWidget(), sidebar->list());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(view.currentScreen(), DetailScreen::SingleDevice);
    EXPECT_EQ(view.state().selectedDevice, cameras[2].id);

    // With no camera left, the list ends with the "设备 (0)" title: End stops on the entry above it.
    for (const CameraDevice& camera : cameras)
        sidebar->deleteDevice(camera.id);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), sidebar->list());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(marked(sidebar).current.toStdString(), "多画面监控");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(marked(sidebar).current.toStdString(), "AI 事件分析");
    EventMonitor::shared().stopAll();
}

}  // namespace
