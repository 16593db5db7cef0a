#include "Backend/BackendHealthMonitor.h"
#include "Events/EventMonitor.h"
#include "Events/EventStore.h"
#include "UI/Events/EventBannerView.h"
#include "UI/Events/EventFilterBar.h"
#include "UI/Events/EventListView.h"
#include "UI/MainWindow/AlertBannerTimer.h"
#include "UI/MainWindow/MainView.h"
#include "UI/MainWindow/SidebarView.h"
#include "UI/Playback/PlaybackController.h"
#include "UI/Playback/PlaybackHeader.h"
#include "UI/Playback/PlaybackView.h"
#include "support/TestSupport.h"
#include "EveryScreen.h"
#include "support/UiFixtures.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <functional>
#include <map>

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

// The card stays until the test takes it away. Left to its display time it would leave
// by itself, on a slow machine while the checks still look at it.
void holdAlerts(MainView& view)
{
    auto* timer = view.findChild<AlertBannerTimer*>();
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(QObject::disconnect(&EventStore::shared(), &EventStore::alertEventChanged, timer, nullptr));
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
        ASSERT_NO_FATAL_FAILURE(holdAlerts(view));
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

// Where every widget of the window is, in window coordinates, and whether it shows; the
// alert card and what it holds left out.
using Places = std::map<QWidget*, QRect>;

Places placesIn(MainView& view)
{
    Places places;
    for (QWidget* widget : view.findChildren<QWidget*>()) {
        if (!widget->isVisible() || (view.banner() && (widget == view.banner() || view.banner()->isAncestorOf(widget))))
            continue;
        places[widget] = QRect(widget->mapTo(&view, QPoint()), widget->size());
    }
    return places;
}

// What takes a click or a key.
bool takesInput(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget)
           || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
           || qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QTabBar*>(widget)
           || widget->inherits("HoldButton");
}

// The screen as it stands: the old one gone, every layout settled.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// The card floats over the window: the toolbar, the sidebar and every widget of every
// screen keep their places while it comes, shows and goes, at three window sizes; with
// no card nothing is kept free for one; the card covers no control, and the controls
// nearest to it take the pointer and the keys.
TEST(BannerPlacement, NothingMovesWhileACardComesAndGoesOnAnyScreen)
{
    EventStore::shared().setAlertEvent(std::nullopt);
    QTemporaryDir dir;
    MainView view(uitest::makeStore(dir));
    ASSERT_NO_FATAL_FAILURE(holdAlerts(view));
    const CameraDevice room = uitest::makeDevice(QStringLiteral("客厅"), CameraDevice::ProtocolType::Rtsp);
    const CameraDevice garage = uitest::makeDevice(QStringLiteral("车库"));
    view.store().add(room);
    view.store().add(garage);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(vtltest::waitUntil([&] { return view.isActiveWindow(); }));  // keys go where the focus is
    const QString shots = qEnvironmentVariable("VTL_SHOT_DIR");
    if (!shots.isEmpty())
        QDir().mkpath(shots);

    const QList<mainwindowtest::ScreenStep> screens = mainwindowtest::everyScreen(room);
    for (const QSize size : mainwindowtest::kWindowSizes) {
        view.resize(size);
        for (const auto& [name, go] : screens) {
            SCOPED_TRACE(testing::Message() << name << " at " << size.width() << "x" << size.height());
            view.navigate(go);
            settle();
            const bool analysis = QString::fromLatin1(name) == QStringLiteral("analysis");
            if (analysis) {  // the login form, once the keyring has said there is no kept login
                ASSERT_TRUE(vtltest::waitUntil([&] {
                    auto* password = view.detailWidget()->findChild<QLineEdit*>(QStringLiteral("loginPassword"));
                    return password && password->isVisible();
                }));
                settle();
            }
            ASSERT_EQ(view.banner(), nullptr);
            EXPECT_EQ(view.detailWidget()->y(), 0) << "room kept for a card that is not there";
            EXPECT_EQ(view.sidebar()->y(), 0);
            const Places before = placesIn(view);
            // The card comes and goes with only the layouts running in between, so what
            // the screen does by itself meanwhile (a stream retrying, a channel's count)
            // does not count against it.
            EventStore::shared().setAlertEvent(uitest::makeAlert(garage.id));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            ASSERT_NE(view.banner(), nullptr);
            const Places during = placesIn(view);
            EventStore::shared().setAlertEvent(std::nullopt);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const Places after = placesIn(view);
            EXPECT_EQ(during.size(), before.size());
            EXPECT_EQ(after.size(), before.size());
            for (const auto& [widget, place] : before) {
                SCOPED_TRACE(widget->objectName().isEmpty() ? widget->metaObject()->className()
                                                            : widget->objectName().toStdString());
                ASSERT_TRUE(during.contains(widget) && after.contains(widget));
                EXPECT_EQ(during.at(widget), place);
                EXPECT_EQ(after.at(widget), place);
            }

            // Settled, the card covers no control, and the controls nearest to it take
            // real clicks and keys.
            EventStore::shared().setAlertEvent(uitest::makeAlert(garage.id));
            settle();
            ASSERT_NE(view.banner(), nullptr);
            ASSERT_TRUE(view.banner()->isVisible());
            const QRect card(view.banner()->mapTo(&view, QPoint()), view.banner()->size());
            EXPECT_TRUE(QRect(view.detailWidget()->mapTo(&view, QPoint()), view.detailWidget()->size()).contains(card));
            EXPECT_TRUE(reachable(view, view.banner()->openButton()));
            EXPECT_TRUE(reachable(view, view.banner()->dismissButton()));
            for (const auto& [widget, place] : placesIn(view)) {
                if (!takesInput(widget))
                    continue;
                SCOPED_TRACE(widget->objectName().isEmpty() ? widget->metaObject()->className()
                                                            : widget->objectName().toStdString());
                EXPECT_FALSE(place.intersects(card)) << "the card covers a control";
                if (place.adjusted(-40, -40, 40, 40).intersects(card) && view.detailWidget()->isAncestorOf(widget)) {
                    EXPECT_TRUE(reachable(view, widget));
                }
            }
            if (!shots.isEmpty()) {
                vtltest::spinFor(std::chrono::milliseconds(300));  // the live screens paint
                view.grab().save(shots + QStringLiteral("/%1-%2x%3.png").arg(QString::fromLatin1(name)).arg(size.width()).arg(size.height()));
            }
            if (auto* list = qobject_cast<EventListView*>(view.detailWidget())) {
                QCheckBox* box = list->filterBar()->onlyActiveBox();
                const bool was = box->isChecked();
                QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, box->mapTo(&view, box->rect().center()));
                EXPECT_NE(box->isChecked(), was);
            }
            if (analysis) {
                auto* user = view.detailWidget()->findChild<QLineEdit*>(QStringLiteral("loginUser"));
                auto* password = view.detailWidget()->findChild<QLineEdit*>(QStringLiteral("loginPassword"));
                ASSERT_NE(user, nullptr);
                ASSERT_NE(password, nullptr);
                const QString userName = user->text();
                QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, password->mapTo(&view, password->rect().center()));
                ASSERT_EQ(QApplication::focusWidget(), password);
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw"));
                EXPECT_EQ(password->text(), QStringLiteral("pw"));
                EXPECT_EQ(user->text(), userName);
                password->clear();
            }
            EventStore::shared().setAlertEvent(std::nullopt);
            settle();
            ASSERT_EQ(view.banner(), nullptr);
        }
    }
    EventMonitor::shared().stopAll();
}

// A control that comes after the screen was laid out, while a card shows: the notice bar
// of the playback screen with its close button, the analysis screen's brief with its tabs
// and pickers in place of the login form. The card makes way for it as for the controls
// that were there first, and a click at it reaches it.
TEST(BannerPlacement, TheCardMakesWayForAControlThatAppearsWhileItShows)
{
    EventStore::shared().setAlertEvent(std::nullopt);
    QTemporaryDir dir;
    MainView view(uitest::makeStore(dir));
    ASSERT_NO_FATAL_FAILURE(holdAlerts(view));
    const CameraDevice garage = uitest::makeDevice(QStringLiteral("车库"));
    view.store().add(garage);
    view.show();
    const QString shots = qEnvironmentVariable("VTL_SHOT_DIR");
    if (!shots.isEmpty())
        QDir().mkpath(shots);

    struct Case {
        const char* name;
        std::function<void(MainNavigation&)> go;
        std::function<bool(QWidget*)> ready;        // the screen as the user first sees it
        std::function<QWidget*(QWidget*)> appear;  // brings the control in and gives it
    };
    const Case cases[] = {
        {"playback notice", [](MainNavigation& n) { n.playbackAction(); }, [](QWidget*) { return true; },
         [](QWidget* screen) -> QWidget* {
             auto* playback = qobject_cast<PlaybackView*>(screen);
             if (!playback)
                 return nullptr;
             playback->controller()->setNotice(
                 QStringLiteral("「车库」没有录像记录 —— 它可能未纳入录制服务，左侧可切换其它摄像头回看。"));
             return playback->noticeBar()->closeButton();
         }},
        {"analysis brief after the login", [](MainNavigation& n) { n.analysisAction(); },
         [](QWidget* screen) {
             auto* password = screen->findChild<QLineEdit*>(QStringLiteral("loginPassword"));
             return password && password->isVisible();
         },
         [](QWidget* screen) -> QWidget* {
             // The face a login brings, shown without a session: a session would be kept in
             // the keyring that the tests running beside this one read.
             auto* brief = screen->findChild<QWidget*>(QStringLiteral("analysisContent"));
             auto* faces = brief ? qobject_cast<QStackedWidget*>(brief->parentWidget()) : nullptr;
             if (!faces)
                 return nullptr;
             faces->setCurrentWidget(brief);
             return screen->findChild<QWidget*>(QStringLiteral("pickedDate"));
         }},
    };
    for (const QSize size : mainwindowtest::kWindowSizes) {
        view.resize(size);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << size.width() << "x" << size.height());
            view.navigate(c.go);
            settle();
            ASSERT_TRUE(vtltest::waitUntil([&] { return c.ready(view.detailWidget()); }));
            settle();
            EventStore::shared().setAlertEvent(uitest::makeAlert(garage.id));
            settle();
            ASSERT_NE(view.banner(), nullptr);

            QWidget* appeared = c.appear(view.detailWidget());
            ASSERT_NE(appeared, nullptr);
            settle();
            ASSERT_TRUE(appeared->isVisible());
            // The controls of the screen under the card, by name.
            const auto covered = [&] {
                QStringList names;
                if (!view.banner())
                    return names;
                const QRect card(view.banner()->mapTo(&view, QPoint()), view.banner()->size());
                for (const auto& [widget, place] : placesIn(view)) {
                    if (takesInput(widget) && view.detailWidget()->isAncestorOf(widget) && place.intersects(card))
                        names << (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                                 : widget->objectName());
                }
                return names;
            };
            // The layouts the change sets off may take a few turns of the event loop.
            vtltest::waitUntil([&] { return covered().isEmpty() && reachable(view, appeared); });
            ASSERT_NE(view.banner(), nullptr);
            EXPECT_EQ(covered().join(u',').toStdString(), "") << "the card covers a control";
            EXPECT_TRUE(reachable(view, appeared));
            EXPECT_TRUE(QRect(view.detailWidget()->mapTo(&view, QPoint()), view.detailWidget()->size())
                            .contains(QRect(view.banner()->mapTo(&view, QPoint()), view.banner()->size())));
            if (!shots.isEmpty()) {
                vtltest::spinFor(std::chrono::milliseconds(300));
                view.grab().save(shots + QStringLiteral("/appears-%1-%2x%3.png")
                                             .arg(QString::fromLatin1(c.name).replace(u' ', u'-'))
                                             .arg(size.width())
                                             .arg(size.height()));
            }
            EventStore::shared().setAlertEvent(std::nullopt);
            settle();
            ASSERT_EQ(view.banner(), nullptr);
        }
    }
    EventMonitor::shared().stopAll();
}

}  // namespace
