#include "Backend/BackendHealthMonitor.h"
#include "Events/EventMonitor.h"
#include "Events/EventStore.h"
#include "UI/Events/EventBannerView.h"
#include "UI/Events/EventFilterBar.h"
#include "UI/Events/EventListView.h"
#include "UI/MainWindow/MainView.h"
#include "support/TestSupport.h"
#include "support/UiFixtures.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Status = BackendHealthMonitor::Status;

// What a click at the middle of the control would reach.
bool reachable(MainView& view, QWidget* control)
{
    const QPoint centre = control->mapTo(&view, control->rect().center());
    QWidget* hit = view.childAt(centre);
    return hit && (hit == control || control->isAncestorOf(hit));
}

// The alert card sits where it hides no control: the event list's "仅进行中" and the
// degraded bar's texts and retry stay in sight and take clicks, at any window width.
TEST(BannerPlacement, TheCardHidesNoControlOfTheBarOrTheEventList)
{
    struct Case {
        const char* name;
        QSize window;
        Status status;
    };
    const Case cases[] = {
        {"narrow window, backend unreachable", {760, 560}, Status::unreachable(QStringLiteral("网关没在监听（确认容器/进程已启动）"))},
        {"wide window, backend degraded", {1600, 900}, Status::degraded(QStringLiteral("连接池耗尽"))},
        {"no degraded bar", {1000, 700}, Status::healthy()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventStore::shared().setAlertEvent(std::nullopt);
        BackendHealthMonitor::shared().setStatus(c.status);
        QTemporaryDir dir;
        MainView view(uitest::makeStore(dir));
        view.resize(c.window);
        view.show();
        const CameraDevice room = uitest::makeDevice(QStringLiteral("客厅"), CameraDevice::ProtocolType::Rtsp);
        view.store().add(room);
        view.toolbarAction(QStringLiteral("事件告警"))->trigger();
        auto* list = qobject_cast<EventListView*>(view.detailWidget());
        ASSERT_NE(list, nullptr);

        QList<QWidget*> controls = {list->filterBar()->onlyActiveBox()};
        for (const char* name : {"degradedTitle", "degradedDetail", "degradedRetry"}) {
            if (auto* widget = view.findChild<QWidget*>(QString::fromLatin1(name)))
                controls << widget;
        }
        EXPECT_EQ(controls.size(), c.status.isTrouble() ? 4 : 1);

        EventStore::shared().setAlertEvent(uitest::makeAlert(room.id));
        ASSERT_NE(view.banner(), nullptr);
        QApplication::processEvents();  // the layouts settle
        EXPECT_TRUE(view.banner()->isVisible());
        EXPECT_LE(view.banner()->width(), EventBannerView::kMaxWidth);
        EXPECT_TRUE(reachable(view, view.banner()->openButton()));
        const QRect card(view.banner()->mapTo(&view, QPoint(0, 0)), view.banner()->size());
        // With VTL_SHOT_DIR set, the window is kept there for a look.
        if (qEnvironmentVariableIsSet("VTL_SHOT_DIR")) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the old screen goes
            vtltest::spinFor(std::chrono::milliseconds(300));
            view.grab().save(qEnvironmentVariable("VTL_SHOT_DIR") + QStringLiteral("/banner-%1x%2.png").arg(c.window.width()).arg(c.window.height()));
        }
        for (QWidget* control : controls) {
            SCOPED_TRACE(control->objectName().isEmpty() ? control->metaObject()->className()
                                                         : control->objectName().toStdString());
            EXPECT_TRUE(control->isVisible());
            EXPECT_FALSE(card.intersects(QRect(control->mapTo(&view, QPoint(0, 0)), control->size())));
            EXPECT_TRUE(reachable(view, control));
        }
        // The box takes the click while the card shows.
        QCheckBox* box = list->filterBar()->onlyActiveBox();
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        EXPECT_TRUE(box->isChecked());

        EventStore::shared().setAlertEvent(std::nullopt);
        EXPECT_EQ(view.banner(), nullptr);
        EventMonitor::shared().stopAll();
    }
    BackendHealthMonitor::shared().setStatus(Status::unknown());
}

}  // namespace
