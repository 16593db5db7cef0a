#include "EventScreenKit.h"

#include "UI/Events/EventFilterBar.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

// The event list while events keep arriving: rows come in as rows, a scrolled list and a
// press in progress hold still, and the model always matches the history.
namespace {

using eventscreen::Screen;

const QString kMotion = "tns1:RuleEngine/CellMotionDetector/Motion";
const QString kPeople = "tns1:RuleEngine/PeopleDetector/People";

// Each call records one event with its own moment (the state flips, so none is absorbed).
struct Feed {
    Screen& s;
    CameraDevice device;
    QDateTime moment = QDateTime(QDate(2024, 3, 3), QTime(7, 0));
    bool active = false;

    CameraEvent next(const QString& topic = kMotion)
    {
        active = !active;
        moment = moment.addSecs(7);
        s.rig.store->ingest(device.id, device.displayName(), topic, active, false, moment, {});
        return s.rig.store->events().front();
    }
};

void showAndLayOut(Screen& s)
{
    s.view->show();
    QApplication::processEvents();
    s.view->list()->doItemsLayout();
}

// The list of `history` events on screen, laid out.
void showWithHistory(Screen& s, Feed& feed, int history)
{
    for (int i = 0; i < history; ++i)
        feed.next();
    showAndLayOut(s);
}

QPoint centreOfRow(QListView* list, int row)
{
    return list->visualRect(list->model()->index(row, 0)).center();
}

QUuid eventAt(Screen& s, QPoint point)
{
    const QModelIndex index = s.view->list()->indexAt(point);
    return index.isValid() ? s.view->model()->eventAt(index.row()).id : QUuid();
}

// The one click opened the event with this id, at its moment.
void expectOpenedOnce(Screen& s, const QUuid& id)
{
    ASSERT_EQ(s.openedMoments.size(), 1) << "the click was lost";
    const auto opened = std::find_if(s.rig.store->events().cbegin(), s.rig.store->events().cend(),
                                     [&](const CameraEvent& e) { return e.id == id; });
    ASSERT_NE(opened, s.rig.store->events().cend());
    EXPECT_EQ(s.openedMoments[0].second, opened->timestamp);
    EXPECT_TRUE(opened->acknowledged);
}

TEST(EventListLiveUpdate, PressAndReleaseOnARowOpensItWhileEventsArrive)
{
    struct Case {
        const char* name;
        int history;
        bool scrolled;
        int newEvents;
    };
    const Case cases[] = {
        {"short list at the top, one event", 3, false, 1},
        {"short list at the top, a burst", 3, false, 6},
        {"long list at the top", 80, false, 4},
        {"long list scrolled into the history", 80, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        Feed feed{s, s.add("前门")};
        showWithHistory(s, feed, c.history);
        QListView* list = s.view->list();
        if (c.scrolled)
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
        // A quarter down the view, or the last row of a short list.
        QPoint at = list->viewport()->rect().center();
        at.setY(std::min(list->viewport()->height() / 4, centreOfRow(list, list->model()->rowCount() - 1).y()));
        const QUuid pressed = eventAt(s, at);
        ASSERT_FALSE(pressed.isNull());

        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        for (int i = 0; i < c.newEvents; ++i)
            feed.next(i % 2 ? kMotion : kPeople);
        QApplication::processEvents();
        EXPECT_EQ(eventAt(s, at), pressed) << "the row under the pointer changed during the press";
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);

        expectOpenedOnce(s, pressed);
    }
}

// Events arriving every half second while the pointer rests on a row at the top of the
// list: the row stays under the pointer and is the one a click opens, the new rows gather
// above (or wait, in a list too short to scroll); once the pointer leaves, the list shows
// its top again, newest first.
TEST(EventListLiveUpdate, RowsUnderThePointerHoldStillUntilItLeaves)
{
    struct Case {
        const char* name;
        int history;
    };
    const Case cases[] = {{"long list at the top", 80}, {"short list", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        Feed feed{s, s.add("前门")};
        showWithHistory(s, feed, c.history);
        QListView* list = s.view->list();
        QScrollBar* bar = list->verticalScrollBar();
        const QPoint at = centreOfRow(list, 1);
        QTest::mouseMove(list->viewport(), at);
        QApplication::processEvents();
        const QUuid aimed = eventAt(s, at);
        ASSERT_FALSE(aimed.isNull());

        for (int i = 0; i < 6; ++i) {
            feed.next(i % 2 ? kMotion : kPeople);
            QApplication::processEvents();
            EXPECT_EQ(eventAt(s, at), aimed) << "after " << i + 1 << " events";
        }
        if (qEnvironmentVariableIsSet("VTL_SHOT_DIR") && c.history > 10)
            s.view->grab().save(qEnvironmentVariable("VTL_SHOT_DIR") + QStringLiteral("/event-list-under-pointer.png"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        expectOpenedOnce(s, aimed);
        if (::testing::Test::HasFatalFailure())
            return;

        // The pointer moves on to the filter bar: the newest events show at the top.
        QTest::mouseMove(s.view.get(), QPoint(s.view->width() / 2, 4));
        ASSERT_TRUE(vtltest::waitUntil([&] {
            QApplication::processEvents();
            return s.view->model()->rowCount() == s.rig.store->events().size() && bar->value() == 0;
        }));
        EXPECT_EQ(eventAt(s, centreOfRow(list, 0)), s.rig.store->events().front().id);
        // With the pointer away, new events push the rows down as they come.
        const CameraEvent newest = feed.next();
        QApplication::processEvents();
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(eventAt(s, centreOfRow(list, 0)), newest.id);
    }
}

TEST(EventListLiveUpdate, ScrolledListKeepsTheRowsInViewWhileTheTopListShowsNewEvents)
{
    Screen s;
    Feed feed{s, s.add("前门")};
    showWithHistory(s, feed, 80);
    QListView* list = s.view->list();
    const QList<QPoint> points = {QPoint(40, 5), list->viewport()->rect().center(),
                                  QPoint(40, list->viewport()->height() - 20)};

    // At the top and untouched, each new event shows as the first row.
    const CameraEvent newest = feed.next();
    QApplication::processEvents();
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    EXPECT_EQ(eventAt(s, centreOfRow(list, 0)), newest.id);

    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 3);
    QList<QUuid> seen;
    for (const QPoint& point : points)
        seen << eventAt(s, point);
    const int offsetInRow = points[1].y() - list->visualRect(list->indexAt(points[1])).top();
    for (int i = 0; i < 12; ++i) {
        feed.next(i % 3 ? kMotion : kPeople);
        QApplication::processEvents();
        for (int p = 0; p < points.size(); ++p)
            EXPECT_EQ(eventAt(s, points[p]), seen[p]) << "point " << p << " after " << i + 1 << " events";
    }
    EXPECT_EQ(points[1].y() - list->visualRect(list->indexAt(points[1])).top(), offsetInRow);
    // Back at the top the new rows are all there, newest first.
    list->verticalScrollBar()->setValue(0);
    EXPECT_EQ(eventAt(s, centreOfRow(list, 0)), s.rig.store->events().front().id);
}

// Every change of the history leaves the rows equal to the filtered history, without a
// reset of the model (which would drop a press and the scroll position).
TEST(EventListLiveUpdate, RowsFollowEveryChangeOfTheHistoryWithoutAReset)
{
    struct Case {
        const char* name;
        EventListModel::Filter filter;
        std::function<void(Screen&, Feed&, Feed&)> change;
    };
    const QList<Case> cases = {
        {"new events", {}, [](Screen&, Feed& a, Feed& b) { a.next(); b.next(); a.next(kPeople); }},
        {"new events of the filtered device only", {},
         [](Screen& s, Feed& a, Feed& b) {
             s.view->model()->setFilter({a.device.id, {}, false});
             a.next();
             b.next();
         }},
        {"ended events leave the only-active list", {std::nullopt, {}, true}, [](Screen&, Feed& a, Feed&) { a.next(); a.next(); }},
        {"one read", {}, [](Screen& s, Feed&, Feed&) { s.rig.store->markRead(s.rig.store->events()[3]); }},
        {"all read", {}, [](Screen& s, Feed&, Feed&) { s.rig.store->markAllRead(); }},
        {"a device purged from the middle", {}, [](Screen& s, Feed&, Feed& b) { s.rig.store->purge(b.device.id); }},
        {"history cleared", {}, [](Screen& s, Feed&, Feed&) { s.rig.store->clear(); }},
        {"history full: the oldest go", {},
         [](Screen&, Feed& a, Feed&) {
             for (int i = 0; i < EventStore::kHistoryLimit; ++i)
                 a.next();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        Feed a{s, s.add("前门")};
        Feed b{s, s.add("后院")};
        for (int i = 0; i < 5; ++i) {
            a.next();
            b.next(kPeople);
        }
        EventListModel* model = s.view->model();
        model->setFilter(c.filter);
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        c.change(s, a, b);
        const int filterResets = c.name == QStringLiteral("new events of the filtered device only") ? 1 : 0;
        EXPECT_EQ(resets.size(), filterResets);
        EXPECT_EQ(model->rows(), EventListModel::filtered(s.rig.store->events(), model->filter()));
        EXPECT_EQ(model->rowCount(), model->rows().size());
    }
}

}  // namespace
