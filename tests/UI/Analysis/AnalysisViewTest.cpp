// The analysis screen's widgets over the gateway fake. With VTL_SHOT_DIR set, the test
// also writes pictures of the faces it visits (for looking at under Xvfb).
#include "AnalysisFixture.h"
#include "Core/TextTrim.h"
#include "UI/Analysis/AnalysisView.h"
#include "UI/Analysis/EventRows.h"
#include "UI/Analysis/LoginForm.h"
#include "UI/Analysis/ReadPane.h"
#include "UI/Media/EventPanels.h"
#include "UI/Media/ThumbLoader.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <functional>
#include <QMouseEvent>
#include <QPointer>
#include <QKeySequence>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace analysistest;

namespace {

// Saves a picture of the widget only when VTL_SHOT_DIR names a directory. Otherwise it returns at
// once, so ordinary runs skip both the wait and the grab.
void shot(QWidget& widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("VTL_SHOT_DIR");
    if (dir.isEmpty())
        return;
    // Lets pending layout and painting settle for 300 ms so the grab shows the finished face, not
    // a half-laid-out one.
    vtltest::spinFor(std::chrono::milliseconds(300));
    widget.grab().save(dir + QLatin1Char('/') + name);
}

// Each test gets its own AnalysisWorld, so routes, clock, settings and tokens start afresh for
// every test.
class AnalysisViewTest : public ::testing::Test {
protected:
    // Stops the test if w.fake reports it is not ok. A new MemoryTokens store is installed so each
    // test begins only with the tokens it keeps itself.
    void SetUp() override
    {
        ASSERT_TRUE(w.fake.ok());
        w.tokens = std::make_shared<MemoryTokens>();
    }
    // Builds a shown AnalysisView on the world's dependencies. The scale passed to w.deps
    // stretches timers: 0.01 makes the 30 s loop take 0.3 s, so the default 100.0 makes it 3000 s,
    // which keeps automatic polling out of most tests.
    std::unique_ptr<AnalysisView> view(ThumbLoader* thumbs = nullptr, double scale = 100.0)
    {
        auto v = std::make_unique<AnalysisView>(nullptr, nullptr, nullptr, w.deps(scale));
        if (thumbs)
            v->setThumbLoader(*thumbs);
        // A fixed size keeps the layouts and wrapped heights that later tests measure the same
        // from run to run.
        v->resize(900, 640);
        v->show();
        return v;
    }
    // Looks a child up by type and object name. A miss is recorded as a non-fatal failure that
    // names the child, and nullptr is returned.
    template <typename T>
    T* find(QWidget& v, const char* name)
    {
        T* found = v.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // The world holds the gateway fake, the token store, the settings, the clock and the gateway
    // client that every view is built over.
    AnalysisWorld w;
};

TEST_F(AnalysisViewTest, LoginPane)
{
    // The login route answers 500 with a message holding markup, so the error label can later be
    // checked to show it literally.
    w.fake.answer(QStringLiteral("POST /api/auth/login"), {{"status", 500}, {"json", QJsonObject{{"code", 1}, {"message", "<b>维护中</b>"}}}});
    // Started without a session, so the view opens on the login pane.
    w.startGateway(false);
    auto v = view();
    auto* explain = find<QLabel>(*v, "loginExplain");
    // The explanation names the address of the gateway the client talks to.
    EXPECT_TRUE(explain->text().contains(w.fake.base().toString()));
    auto* user = find<QLineEdit>(*v, "loginUser");
    auto* password = find<QLineEdit>(*v, "loginPassword");
    auto* button = find<QPushButton>(*v, "loginButton");
    // The user field starts as admin and the password starts empty. The checks below show the
    // button is enabled only while both fields hold text.
    EXPECT_EQ(user->text(), QStringLiteral("admin"));
    EXPECT_FALSE(button->isEnabled());
    password->setText(QStringLiteral("pw"));
    EXPECT_TRUE(button->isEnabled());
    user->clear();
    EXPECT_FALSE(button->isEnabled());
    shot(*v, QStringLiteral("analysis-login.png"));

    // Return in either field submits whatever the fields hold, the empty user name too.
    for (QLineEdit* field : {password, user}) {
        SCOPED_TRACE(field->objectName().toStdString());
        // Refilled on each pass because a submit empties the password, as checked just below.
        password->setText(QStringLiteral("pw"));
        w.fake.clearRequests();
        // Return is sent as a key event rather than a click. With an empty user name the button is
        // disabled, so the fields' own submit path is what gets tested.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(field, &press);
        // The password is cleared at once on submit, before the gateway answers.
        EXPECT_TRUE(password->text().isEmpty());
        // Waits until the form is no longer busy, so the request count below is final.
        ASSERT_TRUE(vtltest::waitUntil([&] { return !v->findChild<LoginForm*>()->isBusy(); }));
        ASSERT_EQ(w.fake.requests().size(), 1);
        // The body carries the user name exactly as typed, empty included; no default takes its
        // place.
        EXPECT_EQ(AnalysisWorld::body(w.fake.requests()[0]), (QJsonObject{{"username", ""}, {"password", "pw"}}));
    }
    auto* error = find<QLabel>(*v, "loginError");
    EXPECT_TRUE(error->isVisible());
    // Plain text format stops the gateway's tags from being rendered as markup.
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    // The message is prefixed with the status code and otherwise kept word for word, tags and all.
    EXPECT_EQ(error->text(), QStringLiteral("网关返回 500：<b>维护中</b>"));
}

// A failed login keeps the typed name for the next try; a login ends the form, so after a
// logout it starts again from "admin" with an empty password.
TEST_F(AnalysisViewTest, TheFormKeepsTheNameBetweenTriesAndStartsAfreshAfterALogout)
{
    // The first login answers 500 only once and then drops out of the route list, so the second
    // try gets the token.
    w.fake.setRoutes({{"POST /api/auth/login", QJsonArray{QJsonObject{{"status", 500}, {"once", true}},
                                                          GatewayFake::ok(QJsonObject{{"token", "bob-token"}})}},
                      {"GET /api/cameras", QJsonArray{cameraList()}}});
    w.startGateway(false);
    auto v = view();
    auto* user = find<QLineEdit>(*v, "loginUser");
    auto* password = find<QLineEdit>(*v, "loginPassword");
    auto* button = find<QPushButton>(*v, "loginButton");
    user->setText(QStringLiteral("bob"));
    password->setText(QStringLiteral("pw"));
    button->click();
    ASSERT_TRUE(vtltest::waitUntil([&] { return find<QLabel>(*v, "loginError")->isVisible(); }));
    EXPECT_EQ(user->text(), QStringLiteral("bob"));
    // A failed try still empties the password but keeps the typed name.
    EXPECT_TRUE(password->text().isEmpty());

    password->setText(QStringLiteral("pw"));
    button->click();
    // Waits until the client holds a session; the view then leaves the login pane.
    ASSERT_TRUE(vtltest::waitUntil([&] { return w.gateway->isLoggedIn(); }));
    // Logging out through the model brings the login form back.
    v->model().logout();
    ASSERT_TRUE(vtltest::waitUntil([&] { return user->isVisible(); }));
    // The form is rebuilt from its defaults: admin as the name, an empty password and a disabled
    // button.
    EXPECT_EQ(user->text(), QStringLiteral("admin"));
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(AnalysisViewTest, ReadTabWithNewEventsAndTimelineOnly)
{
    // The brief covers events 2 and 1 while the event list holds 3, 2 and 1, so a timeline check
    // finds exactly one event newer than the brief.
    w.fake.setRoutes({{"GET /api/cameras", QJsonArray{cameraList()}},
                      {"POST /api/ai/report", QJsonArray{report(events({2, 1}))}},
                      {"GET /api/events", QJsonArray{page(events({3, 2, 1}))}}});
    w.startGateway(true);
    auto v = view();
    // Example prompts becoming non-empty serves in these tests as the sign that the first load has
    // finished.
    ASSERT_TRUE(vtltest::waitUntil([&] { return !v->model().examplePrompts().isEmpty(); }));
    // tick(true) forces a timeline check now, instead of waiting for the stretched poll timer.
    v->model().tick(true);
    ASSERT_TRUE(vtltest::waitUntil([&] { return v->model().newCount() == 1; }));
    // A short spin lets the widget updates queued by the model change land.
    vtltest::spinFor(std::chrono::milliseconds(50));
    auto* notice = find<QLabel>(*v, "newEventsText");
    EXPECT_EQ(notice->text(), QStringLiteral("简报生成于 未知时间，其后新增 1 条事件，简报里还没有它们。"));
    // The count comes from the event list's three events, not from the two in the brief.
    EXPECT_EQ(find<QLabel>(*v, "timelineCount")->text(), QStringLiteral("（3 条，按时间倒序；点一条弹出「录像 + 文字」详情）"));
    auto* regenerate = find<QPushButton>(*v, "regenerate");
    EXPECT_EQ(regenerate->text(), QStringLiteral("重新生成"));
    shot(*v, QStringLiteral("analysis-read.png"));

    // From here on every report request gets 500, so the next view cannot get a brief.
    w.fake.answer(QStringLiteral("POST /api/ai/report"), {{"status", 500}});
    v->model().logout();
    // A new client restores its session from a kept token. Only after it has finished restoring
    // does it replace the world's gateway, so the next view opens logged in.
    w.keepToken(QStringLiteral("again"));
    auto fresh = std::make_unique<GatewayClient>(GatewayClient::Options{w.fake.base(), w.tokens, w.settingsFile(), 1.0});
    ASSERT_TRUE(vtltest::waitUntil([&] { return !fresh->isRestoring(); }));
    w.gateway = std::move(fresh);
    // The stored regenerate counter is set to its cap of 50 before the next view is built.
    w.settings()->setValue(AnalysisModel::kRegenKey, "2026-10-12|50");
    // The report route now fails with a gateway message, while cameras and events still answer.
    w.fake.setRoutes({{"GET /api/cameras", QJsonArray{cameraList()}},
                      {"POST /api/ai/report", QJsonArray{QJsonObject{{"status", 500}, {"json", QJsonObject{{"code", 1}, {"message", "模型超时"}}}}}},
                      {"GET /api/events", QJsonArray{page(events({3, 2, 1}))}}});
    auto timelineOnly = view();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !timelineOnly->model().examplePrompts().isEmpty(); }));
    vtltest::spinFor(std::chrono::milliseconds(50));
    // With the brief failing, the model falls back to a report that holds only the timeline.
    EXPECT_TRUE(timelineOnly->model().report()->timelineOnly);
    // A timeline-only report shows a retry button in place of regenerate.
    EXPECT_TRUE(timelineOnly->findChild<QPushButton*>("retryBrief")->isVisible());
    EXPECT_FALSE(timelineOnly->findChild<QPushButton*>("regenerate")->isVisible());
    shot(*timelineOnly, QStringLiteral("analysis-timeline-only.png"));
}

TEST_F(AnalysisViewTest, RegenerateAtTheCap)
{
    w.fake.setRoutes({{"GET /api/cameras", QJsonArray{cameraList()}}, {"POST /api/ai/report", QJsonArray{report(events({1}))}}});
    // The counter is stored at 50 before the gateway starts, so regenerate is at its daily cap
    // from the first paint.
    w.settings()->setValue(AnalysisModel::kRegenKey, "2026-10-12|50");
    w.startGateway(true);
    auto v = view();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !v->model().examplePrompts().isEmpty(); }));
    vtltest::spinFor(std::chrono::milliseconds(50));
    auto* regenerate = find<QPushButton>(*v, "regenerate");
    // At the cap the button is relabelled and disabled, its tooltip explains the daily limit, and
    // the count label reads 50/50.
    EXPECT_EQ(regenerate->text(), QStringLiteral("已达上限"));
    EXPECT_FALSE(regenerate->isEnabled());
    EXPECT_EQ(regenerate->toolTip(), QStringLiteral("今日已用满 50 次，明天归零"));
    EXPECT_EQ(find<QLabel>(*v, "regenCount")->text(), QStringLiteral("今日重算 50/50"));
}

// A regenerate clicked with the mouse leaves the read tab where it was: the button turns
// disabled while the brief is made, which must not hand the focus on down the tab and
// scroll there, and the new brief comes in without moving the view.
TEST_F(AnalysisViewTest, RegenerateKeepsTheReadTabWhereItWas)
{
    // Twelve events make the read tab taller than the view, so it can scroll.
    const QJsonArray day = events({12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
    QJsonObject regenerated = report(day, QStringLiteral("重算之后"));
    // This brief answers only requests whose body has refresh set to true. The plain brief answers
    // the first load, so the headline changes only after a regenerate.
    regenerated["match"] = QJsonObject{{"body", QJsonObject{{"refresh", true}}}};
    w.fake.setRoutes({{"GET /api/cameras", QJsonArray{cameraList()}},
                      {"POST /api/ai/report", QJsonArray{regenerated, report(day)}},
                      {"GET /api/events", QJsonArray{page(day)}}});
    w.startGateway(true);
    auto v = view();
    // A shorter window makes the read tab overflow, so the scroll position means something.
    v->resize(900, 520);
    // The window has to be active before the button can take the focus.
    v->activateWindow();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !v->model().examplePrompts().isEmpty() && v->isActiveWindow(); }));
    auto* headline = find<QLabel>(*v, "headline");
    // The plain brief's headline shows that the first load got the unmatched route.
    ASSERT_TRUE(vtltest::waitUntil([&] { return headline->text() == QStringLiteral("今天家里很安静"); }));
    auto* scroll = v->findChild<ReadPane*>()->findChild<QScrollArea*>();
    // The scroll range must go past 100 so that both positions tried below, 0 and 30, can really
    // be reached.
    ASSERT_TRUE(vtltest::waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 100; }))
        << "the tab must be taller than the view";
    auto* regenerate = find<QPushButton>(*v, "regenerate");

    struct Case {
        const char* what;
        int scrolledTo;
    };
    const Case cases[] = {{"at the top", 0}, {"scrolled a little", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scroll->verticalScrollBar()->setValue(c.scrolledTo);
        // Processes the scroll, so the button position recorded next is the scrolled one.
        QApplication::processEvents();
        const QPoint buttonAt = regenerate->mapTo(v.get(), QPoint(0, 0));
        ASSERT_TRUE(regenerate->isEnabled());
        // As a real press does: the button takes the focus.
        regenerate->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(vtltest::waitUntil([&] { return QApplication::focusWidget() == regenerate; }));
        // The version is recorded so the wait below can tell that a new brief arrived, not only
        // that busy dropped.
        const quint64 version = v->model().reportVersion();
        const QPointF middle(regenerate->width() / 2.0, regenerate->height() / 2.0);
        // Press then release go straight to the button; the release carries no held buttons, as a
        // real release does.
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, middle, regenerate->mapToGlobal(middle), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(regenerate, &click);
        }
        // The click must start the brief at once, so the check below runs while the button is
        // disabled.
        ASSERT_TRUE(v->model().reportBusy());
        // While the disabled button cannot hold the focus, the scroll must not jump to a focus
        // handed further down the tab.
        EXPECT_EQ(scroll->verticalScrollBar()->value(), c.scrolledTo) << "while the brief is made";
        ASSERT_TRUE(vtltest::waitUntil([&] { return !v->model().reportBusy() && v->model().reportVersion() != version; }));
        QApplication::processEvents();
        EXPECT_EQ(headline->text(), QStringLiteral("重算之后"));
        EXPECT_EQ(scroll->verticalScrollBar()->value(), c.scrolledTo);
        // The button keeps its place in the window, so nothing laid out above it changed height.
        EXPECT_EQ(regenerate->mapTo(v.get(), QPoint(0, 0)).y(), buttonAt.y());
        // The focus is back on the button once the brief is in.
        EXPECT_EQ(QApplication::focusWidget(), regenerate);
    }
}

// The screen left open on today across Beijing midnight: the day it shows has ended, so
// the refresh bar says automatic update has stopped, and the automatic brief's promise to
// try again later goes with the day it was made for.
TEST_F(AnalysisViewTest, AtBeijingMidnightTheRefreshBarSaysTheShownDayHasEnded)
{
    // Sets the event routes: a request with pageSize 1 gets only the newest event, and any other
    // request gets the whole list, newest first.
    const auto newest = [&](std::initializer_list<qint64> ids) {
        const QJsonArray list = events(ids);
        w.fake.setRoutes({{"GET /api/cameras", QJsonArray{cameraList()}},
                          {"POST /api/ai/report", QJsonArray{report(events({1}))}},
                          {"GET /api/events", QJsonArray{QJsonObject{{"match", QJsonObject{{"query", QJsonObject{{"pageSize", "1"}}}}},
                                                                     {"json", page(QJsonArray{list.first()}).value("json")}},
                                                         page(list)}}});
    };
    newest({1});
    // Automatic briefs are switched on in settings before the gateway and the view start.
    w.settings()->setValue(AnalysisModel::kAutoBriefKey, true);
    w.clock = QDateTime(QDate(2026, 10, 12), QTime(15, 55), Qt::UTC);  // 23:55 in Beijing
    w.startGateway(true);
    auto v = view(nullptr, 0.01);  // the 30 s loop takes 0.3 s
    auto* status = find<QLabel>(*v, "pollStatus");
    auto* note = find<QLabel>(*v, "autoBriefNote");
    ASSERT_TRUE(vtltest::waitUntil([&] { return !v->model().examplePrompts().isEmpty(); }));
    // Two report requests are the first load plus the one automatic brief that the new event 2
    // sets off on the 0.3 s loop.
    newest({2, 1});  // one automatic brief now
    ASSERT_TRUE(vtltest::waitUntil([&] { return w.requests("/api/ai/report").size() == 2 && !v->model().reportBusy(); }));
    ASSERT_EQ(v->model().autoBriefCountToday(), 1);
    // 270 s is 4.5 minutes, under the 5 minute spacing, and takes the clock to 15:59:30 UTC, still
    // before Beijing midnight.
    w.clock = w.clock.addSecs(270);
    newest({3, 2, 1});  // held back by the spacing
    // Events 3 and 2 are both newer than the brief, so the note counts 2 and promises another try
    // in 30 s.
    const QString spacing = QStringLiteral("新增 2 条，但距上次自动更新不足 5 分钟，30 秒后再试");
    ASSERT_TRUE(vtltest::waitUntil([&] { return note->isVisible() && note->text() == spacing; }));
    EXPECT_EQ(status->text(), QStringLiteral("时间轴自动更新 · 每 30 秒"));

    // 16:00:10 UTC is 00:00:10 of the next day in Beijing (UTC+8), so the day on screen has ended.
    w.clock = QDateTime(QDate(2026, 10, 12), QTime(16, 0, 10), Qt::UTC);
    EXPECT_TRUE(vtltest::waitUntil(
        [&] { return status->text() == QStringLiteral("历史日期（2026-10-12）不会再有新事件，自动更新已停用"); }));
    // The retry note belonged to the ended day, so it leaves both the screen and the model.
    EXPECT_TRUE(vtltest::waitUntil([&] { return !note->isVisible(); }));
    EXPECT_FALSE(v->model().autoBriefNote().has_value());
}

TEST_F(AnalysisViewTest, SearchTab)
{
    // The search answer has two keywords, with hit counts 3 and 0 given in the same order.
    w.fake.setRoutes({{"GET /api/cameras", QJsonArray{cameraList()}},
                      {"POST /api/ai/report", QJsonArray{report(events({1}))}},
                      {"POST /api/search",
                       QJsonArray{GatewayFake::ok(QJsonObject{
                           {"summary", "下午有人在门口取走了快递"},
                           {"events", events({7, 8, 9})},
                           {"parsed", QJsonObject{{"keywords", QJsonArray{"快递", "门口"}}, {"hadTime", true}, {"timeLabel", "今天"}}},
                           {"keywordHits", QJsonArray{3, 0}}})}}});
    w.startGateway(true);
    auto v = view();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !v->model().examplePrompts().isEmpty(); }));
    find<QPushButton>(*v, "searchTab")->click();
    auto* field = find<QLineEdit>(*v, "query");
    auto* button = find<QPushButton>(*v, "searchButton");
    // An ideographic space and a normal space: blank once trimmed, so the button stays disabled.
    field->setText(QStringLiteral("\u3000 "));
    // Emitted by hand because setText does not emit textEdited, so any handler tied to user edits
    // runs.
    emit field->textEdited(field->text());
    EXPECT_FALSE(button->isEnabled());
    // Return on a blank query must not reach the gateway either.
    emit field->returnPressed();
    EXPECT_TRUE(w.requests("/api/search").isEmpty());
    shot(*v, QStringLiteral("analysis-search-prompts.png"));

    // Choosing an example prompt fills the field and runs the search.
    v->model().useExamplePrompt(QStringLiteral("有没有人拿快递"));
    ASSERT_TRUE(vtltest::waitUntil([&] { return v->model().outcome().has_value(); }));
    vtltest::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(field->text(), QStringLiteral("有没有人拿快递"));
    // Keyword chips are labels named keyword, in the order of the parsed keywords.
    const QList<QLabel*> words = v->findChildren<QLabel*>("keyword");
    ASSERT_EQ(words.size(), 2);
    EXPECT_EQ(words[0]->text(), QStringLiteral("快递·3"));
    EXPECT_FALSE(words[0]->font().strikeOut());
    EXPECT_TRUE(words[0]->toolTip().contains(QStringLiteral("「快递」命中 3 条")));
    EXPECT_EQ(words[1]->text(), QStringLiteral("门口·0"));
    // A keyword with no hits is struck out, and its tooltip says it matched nothing.
    EXPECT_TRUE(words[1]->font().strikeOut());
    EXPECT_TRUE(words[1]->toolTip().contains(QStringLiteral("「门口」在本次结果里一条都没命中")));
    EXPECT_NE(v->findChild<QWidget*>("hintDivider"), nullptr);
    shot(*v, QStringLiteral("analysis-search.png"));
}

// An event with a snapshot and a text long enough to wrap.
QJsonObject pictured(qint64 id, const QString& snapshot, const QString& text)
{
    // The minute is 40 plus the id, zero-padded to two digits: id 3 gives 06:43 and id 9 gives
    // 06:49, so each event has its own time.
    QJsonObject e = event(id, 1, QStringLiteral("2026-10-12T06:%1:00Z").arg(40 + id, 2, 10, QLatin1Char('0')));
    e.insert("snapshotUrl", snapshot);
    e.insert("description", text);
    return e;
}

TEST_F(AnalysisViewTest, RowsShowSnapshotsThroughTheGateway)
{
    // A real JPEG is made with ffmpeg and hex-encoded, because the route's body_hex field carries
    // the response bytes.
    const QString jpeg = QString::fromLatin1(vtltest::ffmpegPicture(QStringLiteral("testsrc2=size=1280x720")).toHex());
    ASSERT_FALSE(jpeg.isEmpty());
    const QJsonArray picture{QJsonObject{{"body_hex", jpeg}, {"content_type", "image/jpeg"}}};
    const QString walk = QStringLiteral("一名穿深色外套的人从门口经过，在鞋柜前停留约十秒，随后拿起门口的快递离开，走向电梯间方向。");
    // Two timeline events have snapshot paths and one has none, so that row keeps a placeholder.
    const QJsonArray timeline{pictured(3, "/snap/3.jpg", walk), pictured(2, "/snap/2.jpg", QStringLiteral("猫跳上了沙发")),
                              pictured(1, "", QStringLiteral("客厅灯被打开"))};
    // Result 9 points at /snap/7.jpg with a very long text, 8 points at a path that answers 404,
    // and 7 has no snapshot.
    const QJsonArray results{pictured(9, "/snap/7.jpg", walk.repeated(6)), pictured(8, "/snap/8.jpg", QStringLiteral("快递员按门铃")),
                             pictured(7, "", QStringLiteral("门口有人停留"))};
    w.fake.setRoutes({{"GET /api/cameras", QJsonArray{cameraList()}},
                      {"POST /api/ai/report", QJsonArray{report(timeline)}},
                      {"POST /api/search",
                       QJsonArray{GatewayFake::ok(QJsonObject{{"summary", "下午有人在门口取走了快递"}, {"events", results}})}},
                      {"GET /snap/3.jpg", picture},
                      {"GET /snap/2.jpg", picture},
                      {"GET /snap/7.jpg", picture},
                      {"GET /snap/8.jpg", QJsonArray{QJsonObject{{"status", 404}}}}});
    w.startGateway(true);
    // Collects the log lines that carry the thumbnail word, so they can be checked at the end for
    // the token.
    const uitest::LogProbe log(QStringLiteral("缩略图"));
    // Declared before the view, so the view is destroyed first and never outlives the loader it
    // was given.
    ThumbLoader thumbs;
    auto v = view(&thumbs);
    auto* timelineRows = find<EventRows>(*v, "timelineRows");
    ASSERT_TRUE(vtltest::waitUntil([&] {
        // An empty placeholder symbol means the row's picture has loaded.
        return timelineRows->events().size() == 3 && timelineRows->placeholderSymbol(0).isEmpty() &&
               timelineRows->placeholderSymbol(1).isEmpty();
    }));
    // The row with no snapshot address shows the badged photo symbol.
    EXPECT_EQ(timelineRows->placeholderSymbol(2), QStringLiteral("photo.badge.exclamationmark"));
    // The gateway's frame address: its session token rides along as a query item.
    ASSERT_EQ(w.requests("/snap/3.jpg").size(), 1);
    EXPECT_EQ(w.requests("/snap/3.jpg")[0]["query"].toString(), QStringLiteral("token=kept-token"));
    shot(*v, QStringLiteral("analysis-read-thumbs.png"));

    find<QPushButton>(*v, "searchTab")->click();
    v->model().useExamplePrompt(QStringLiteral("有没有人拿快递"));
    auto* resultRows = find<EventRows>(*v, "resultRows");
    // The failed address is built the way the client builds it, token included, so it matches the
    // key the loader records its failure under.
    const QString missing = w.gateway->frameURL(QStringLiteral("/snap/8.jpg"))->toString(QUrl::FullyEncoded);
    ASSERT_TRUE(vtltest::waitUntil([&] {
        return resultRows->events().size() == 3 && resultRows->placeholderSymbol(0).isEmpty() && thumbs.hasFailed(missing);
    }));
    // A picture that failed with 404 leaves the plain photo symbol, unlike the row that has no
    // snapshot at all.
    EXPECT_EQ(resultRows->placeholderSymbol(1), QStringLiteral("photo"));
    EXPECT_EQ(resultRows->placeholderSymbol(2), QStringLiteral("photo.badge.exclamationmark"));
    shot(*v, QStringLiteral("analysis-search-thumbs.png"));

    // Back and forth between the tabs: every address was asked for once.
    find<QPushButton>(*v, "readTab")->click();
    vtltest::spinFor(std::chrono::milliseconds(100));
    find<QPushButton>(*v, "searchTab")->click();
    vtltest::spinFor(std::chrono::milliseconds(100));
    // One request per address shows that switching tabs reused loaded and failed pictures rather
    // than fetching them again.
    for (const char* path : {"/snap/3.jpg", "/snap/2.jpg", "/snap/7.jpg", "/snap/8.jpg"})
        EXPECT_EQ(w.requests(QString::fromLatin1(path)).size(), 1) << path;
    // No captured log line may carry the session token.
    for (const QString& line : log.messages())
        EXPECT_FALSE(line.contains(QStringLiteral("kept-token"))) << line.toStdString();
}

// Every visible label's text, each checked to be drawn as plain text.
QStringList shownTexts(QWidget& root)
{
    QStringList texts;
    // Labels hidden within root, and empty ones, are skipped. Each remaining label must use plain
    // text so no markup can render.
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty())
            continue;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        texts << label->text();
    }
    return texts;
}

// Texts from the gateway with %, & and markup reach every label that shows them as they
// were sent: no argument markers filled in, no mnemonic, no markup.
TEST_F(AnalysisViewTest, OutsideTextsShowAsSent)
{
    // The text holds %1 and %2 markers, an ampersand and bold tags, all of which must come through
    // untouched.
    const QString odd = QStringLiteral("门%1口&<b>前</b>%2");
    // The generation time is odd too, so the notice that quotes it is checked as well.
    const QString generated = QStringLiteral("20%2<b>");
    QJsonObject first = event(1);
    first.insert("cameraName", odd);
    first.insert("description", odd);
    // Event 2 is in the event list but not in the brief, giving the notice its one new event.
    QJsonObject fresh = event(2);
    const QJsonObject brief{{"headline", odd},
                            {"generatedAt", generated},
                            {"model", odd},
                            {"brief", QJsonObject{{"people", QJsonArray{odd}}}},
                            {"scope", QJsonObject{{"dateLabel", odd}, {"eventCount", 3}, {"cameraNames", QJsonArray{odd}}}},
                            {"events", QJsonArray{first}}};
    w.fake.setRoutes({{"POST /api/auth/login", QJsonArray{GatewayFake::ok(QJsonObject{{"token", "t"}})}},
                      {"GET /api/cameras", QJsonArray{GatewayFake::ok(QJsonArray{QJsonObject{{"id", 1}, {"name", odd}, {"status", odd}}})}},
                      {"POST /api/ai/report", QJsonArray{GatewayFake::ok(brief)}},
                      {"GET /api/events", QJsonArray{page(QJsonArray{fresh, first})}},
                      {"POST /api/search",
                       QJsonArray{GatewayFake::ok(QJsonObject{
                           {"summary", odd},
                           {"events", QJsonArray{first}},
                           {"parsed", QJsonObject{{"keywords", QJsonArray{odd}}, {"hadTime", true}, {"timeLabel", odd},
                                                  {"hadCamera", true}, {"cameraNames", QJsonArray{odd}}}},
                           {"keywordHits", QJsonArray{2}}})}}});
    // Started logged out, so the typed odd name reaches the current-user label through a real
    // login.
    w.startGateway(false);
    auto v = view();
    find<QLineEdit>(*v, "loginUser")->setText(odd);
    find<QLineEdit>(*v, "loginPassword")->setText(QStringLiteral("pw"));
    find<QPushButton>(*v, "loginButton")->click();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !v->model().examplePrompts().isEmpty(); }));
    v->model().tick(true);
    ASSERT_TRUE(vtltest::waitUntil([&] { return v->model().newCount() == 1; }));
    vtltest::spinFor(std::chrono::milliseconds(50));
    // Taken while the new-events notice is still shown, before choosing a camera reloads the
    // brief.
    const QStringList withNotice = shownTexts(*v);
    // Choosing camera 1 makes the filter button show that camera's name.
    v->model().setCameraSelected(1, true);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !v->model().reportBusy(); }));
    vtltest::spinFor(std::chrono::milliseconds(50));
    const QStringList read = shownTexts(*v);

    find<QToolButton>(*v, "cameraFilter")->click();
    auto* picker = v->findChild<QWidget*>("cameraPicker");
    ASSERT_NE(picker, nullptr);
    const QStringList pickerTexts = shownTexts(*picker);
    QStringList boxes;
    for (QCheckBox* box : picker->findChildren<QCheckBox*>())
        boxes << box->text();
    picker->close();

    find<QPushButton>(*v, "searchTab")->click();
    v->model().useExamplePrompt(QStringLiteral("谁来过"));
    ASSERT_TRUE(vtltest::waitUntil([&] { return v->model().outcome().has_value(); }));
    vtltest::spinFor(std::chrono::milliseconds(50));
    const QStringList search = shownTexts(*v);

    // Buttons read a single & as a mnemonic marker, so the caption doubles each one to show the &
    // as typed.
    const QString caption = QString(odd).replace(u'&', QStringLiteral("&&"));
    const struct {
        const char* where;
        const QStringList& shown;
        QString expected;
    } cases[] = {
        {"headline", read, odd},
        {"scope chip", read, odd + QStringLiteral(" · 3 条事件")},
        {"camera names chip", read, odd},
        {"model chip", read, odd},
        {"generated-at chip", read, generated},
        {"brief line", read, odd},
        {"new events notice", withNotice, QStringLiteral("简报生成于 ") + generated + QStringLiteral("，其后新增 1 条事件，简报里还没有它们。")},
        {"current user", read, odd},
        {"camera status", pickerTexts, odd},
        {"camera check box", boxes, caption},
        {"search summary", search, odd},
        {"keyword", search, odd + QStringLiteral("·2")},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.shown.contains(c.expected)) << c.where << ": " << c.expected.toStdString();
    // The filter button shows the one chosen camera by name, "&" included.
    EXPECT_EQ(find<QToolButton>(*v, "cameraFilter")->text(), caption);
    // With every & doubled, no mnemonic is left to find.
    EXPECT_TRUE(QKeySequence::mnemonic(caption).isEmpty());

    // A failure message from the gateway stands in the error box as sent.
    w.fake.answer(QStringLiteral("POST /api/ai/report"), {{"status", 500}, {"json", QJsonObject{{"code", 1}, {"message", odd}}}});
    find<QPushButton>(*v, "readTab")->click();
    // Reloads without refresh; the answer is now the 500 carrying the odd message.
    v->model().loadReport(false);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !v->model().reportBusy(); }));
    vtltest::spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(shownTexts(*v).contains(QStringLiteral("网关返回 500：") + odd));
}

// Model-written texts of any length from the gateway reach their labels cut to
// kMaxProseTextChars; the short texts beside them stand whole.
TEST_F(AnalysisViewTest, OversizedModelTextsReachTheirLabelsCut)
{
    // Four times the limit, so a cut cannot be missed.
    const QString huge = QString(kMaxProseTextChars * 4, u'长');
    const QString cut = huge.left(kMaxProseTextChars);
    const QString neighbour = QStringLiteral("一名访客");
    // The headline and one brief line are huge; the line beside them is short and must stand
    // whole.
    const QJsonObject brief{{"headline", huge},
                            {"brief", QJsonObject{{"people", QJsonArray{huge, neighbour}}}},
                            {"events", QJsonArray{event(1)}}};
    w.fake.setRoutes({{"GET /api/cameras", QJsonArray{cameraList()}},
                      {"POST /api/ai/report", QJsonArray{GatewayFake::ok(brief)}},
                      {"GET /api/events", QJsonArray{page(events({1}))}},
                      {"POST /api/search", QJsonArray{GatewayFake::ok(QJsonObject{{"summary", huge}, {"events", events({1})}})}}});
    w.startGateway(true);
    auto v = view();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !v->model().examplePrompts().isEmpty(); }));
    vtltest::spinFor(std::chrono::milliseconds(50));
    const QStringList read = shownTexts(*v);
    find<QPushButton>(*v, "searchTab")->click();
    v->model().useExamplePrompt(QStringLiteral("谁来过"));
    ASSERT_TRUE(vtltest::waitUntil([&] { return v->model().outcome().has_value(); }));
    vtltest::spinFor(std::chrono::milliseconds(50));
    const QStringList search = shownTexts(*v);

    const struct {
        const char* where;
        const QStringList& shown;
        QString expected;
        qsizetype count;
    } cases[] = {
        {"headline and brief line", read, cut, 2},
        {"brief line beside", read, neighbour, 1},
        {"search summary", search, cut, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown.count(c.expected), c.count) << c.where;
    // No label on either tab shows more than the limit.
    for (const QString& text : read + search)
        EXPECT_LE(text.size(), kMaxProseTextChars);
}

// A long explanation and a long camera-list error wrap to their full height.
TEST_F(AnalysisViewTest, WrappedTextsGetTheHeightTheyNeed)
{
    // The camera list fails with a long message, so the picker's note has to wrap.
    w.fake.setRoutes({{"GET /api/cameras", QJsonArray{QJsonObject{{"status", 502},
                                                                  {"json", QJsonObject{{"code", 1},
                                                                                       {"message", QStringLiteral("网关后面的分析容器没有起来（确认容器/进程都在运行，再看网关日志里的报错）")}}}}}},
                      {"POST /api/ai/report", QJsonArray{report(events({1}))}}});
    w.startGateway(false);
    auto v = view();
    auto* explain = find<QLabel>(*v, "loginExplain");
    vtltest::spinFor(std::chrono::milliseconds(50));
    shot(*v, QStringLiteral("analysis-login-pane.png"));
    const auto fits = [](QLabel* label) {
        // heightForWidth gives the height the wrapped text needs at the label's current width.
        const int needed = label->heightForWidth(label->width());
        EXPECT_GE(label->height(), needed) << label->text().toStdString();
        // Its last line is on screen: the label's bottom lies inside its window.
        const QPoint bottom = label->mapTo(label->window(), QPoint(0, label->height()));
        EXPECT_LE(bottom.y(), label->window()->height());
    };
    fits(explain);
    // At least two lines tall, so the text wrapped rather than being cut to one line.
    EXPECT_GE(explain->height(), 2 * explain->fontMetrics().lineSpacing());

    // A kept token lets a new client restore a session, so the next view gets past login to the
    // failing camera list.
    w.keepToken(QStringLiteral("kept"));
    auto fresh = std::make_unique<GatewayClient>(GatewayClient::Options{w.fake.base(), w.tokens, w.settingsFile(), 1.0});
    ASSERT_TRUE(vtltest::waitUntil([&] { return !fresh->isRestoring(); }));
    // The old view goes before the gateway it was built on is replaced.
    v.reset();
    w.gateway = std::move(fresh);
    auto content = view();
    ASSERT_TRUE(vtltest::waitUntil([&] { return content->model().cameraLoadError().has_value(); }));
    find<QToolButton>(*content, "cameraFilter")->click();
    auto* picker = content->findChild<QWidget*>("cameraPicker");
    ASSERT_NE(picker, nullptr);
    vtltest::spinFor(std::chrono::milliseconds(50));
    auto* note = picker->findChild<QLabel*>("cameraListNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().endsWith(QStringLiteral("再看网关日志里的报错）")));
    fits(note);
    EXPECT_GE(note->height(), 2 * note->fontMetrics().lineSpacing());
    const QString dir = qEnvironmentVariable("VTL_SHOT_DIR");
    if (!dir.isEmpty())
        picker->grab().save(dir + QStringLiteral("/analysis-camera-picker-error.png"));
    picker->close();
}

// Rows of an image region that hold ink: pixels well away from the region's first pixel.
QList<int> inkRows(const QImage& image, const QRect& region)
{
    // The region's top-left pixel is taken as its background colour.
    const QColor background = image.pixelColor(region.topLeft());
    QList<int> rows;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel is ink when its red, green and blue differences add up to more than 90;
            // white against a mid grey of 128 gives 127 × 3 = 381.
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) > 90) {
                rows << y;
                // One ink pixel is enough to count the row, so the scan moves to the next row.
                break;
            }
        }
    }
    return rows;
}

// One long section beside a short one: each keeps its own height, and every bullet is
// drawn beside the first line of its text, not spread over the long neighbour's height.
TEST_F(AnalysisViewTest, BriefSectionsFitTheirOwnLinesWithBulletsOnTheFirstLine)
{
    QJsonArray people;
    // Thirty long lines make the first section far taller than the two-line one beside it.
    for (int i = 0; i < 30; ++i)
        people.append(QStringLiteral("第 %1 位：一名穿深色外套的访客在门口停留了很久，随后按了两次门铃又离开了").arg(i + 1));
    const QJsonObject brief{{"headline", "今天来访的人很多"},
                            {"brief", QJsonObject{{"people", people},
                                                  {"activity", QJsonArray{"猫在客厅活动", "傍晚客厅开灯后有人走动，一直持续到深夜才关灯休息"}}}},
                            {"scope", QJsonObject{{"date", "2026-10-12"}, {"eventCount", 1}}},
                            {"events", events({1})}};
    w.fake.setRoutes({{"GET /api/cameras", QJsonArray{cameraList()}}, {"POST /api/ai/report", QJsonArray{GatewayFake::ok(brief)}}});
    w.startGateway(true);
    auto v = view();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !v->model().examplePrompts().isEmpty(); }));
    vtltest::spinFor(std::chrono::milliseconds(100));
    shot(*v, QStringLiteral("analysis-long-brief.png"));
    QList<BriefSection*> sections;
    for (BriefSection* section : v->findChildren<BriefSection*>()) {
        if (section->isVisible())
            sections << section;
    }
    // The checks below take the first visible section as the long one and the second as the
    // activity section.
    ASSERT_EQ(sections.size(), 4);
    // Laid out: the long section has the height of its thirty lines.
    ASSERT_TRUE(vtltest::waitUntil([&] { return sections[0]->height() >= sections[0]->heightForWidth(sections[0]->width()); }));
    BriefSection* activity = sections[1];
    ASSERT_EQ(activity->shownLines().size(), 2);
    // The short section stays under a quarter of the long one's height, so it was not stretched to
    // match it.
    EXPECT_LT(activity->height(), sections[0]->height() / 4) << "the short section keeps its own height";
    EXPECT_LE(activity->height(), activity->heightForWidth(activity->width()) + 2);

    const QImage image = activity->grab().toImage();
    QList<QLabel*> texts;
    for (QLabel* label : activity->findChildren<QLabel*>()) {
        if (activity->shownLines().contains(label->text()))
            texts << label;
    }
    ASSERT_EQ(texts.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QRect text = texts[i]->geometry();
        const int lineHeight = texts[i]->fontMetrics().lineSpacing();
        // The bullet: whatever is drawn left of the text, beside its first line.
        const QList<int> dot = inkRows(image, QRect(2, text.top(), text.left() - 2, lineHeight));
        const QList<int> firstLine = inkRows(image, QRect(text.left(), text.top(), text.width(), lineHeight));
        ASSERT_FALSE(dot.isEmpty());
        ASSERT_FALSE(firstLine.isEmpty());
        // At least three rows of ink, so the dot is big enough to see.
        EXPECT_GE(dot.size(), 3) << "a bullet too small to see";
        // Level with the middle of the first line, as a middle dot stands among the characters.
        const int centre = (dot.first() + dot.last()) / 2;
        const int middle = (firstLine.first() + firstLine.last()) / 2;
        // The dot's centre may be off the middle of the first line's ink by at most a quarter of
        // that ink's height; ink rows 10 to 26 allow 4 pixels.
        EXPECT_LE(std::abs(centre - middle) * 4, firstLine.last() - firstLine.first())
            << "dot at " << centre << ", line ink " << firstLine.first() << ".." << firstLine.last();
    }
    // The lines follow each other closely.
    EXPECT_LE(texts[1]->geometry().top() - texts[0]->geometry().bottom(), 12);
}

// Model changes (a timeline check every 30 s, a brief arriving) update the widgets in
// place: the focused control keeps the focus and a button held down still clicks. Each
// control is held through changes that leave it enabled.
TEST_F(AnalysisViewTest, ModelChangesKeepFocusAndAPressInProgress)
{
    w.fake.setRoutes({{"GET /api/cameras", QJsonArray{cameraList()}},
                      {"POST /api/ai/report", QJsonArray{report(events({2, 1}))}},
                      {"GET /api/events", QJsonArray{page(events({3, 2, 1}))}}});
    w.startGateway(true);
    auto v = view();
    v->activateWindow();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !v->model().examplePrompts().isEmpty() && v->isActiveWindow(); }));
    AnalysisModel& model = v->model();
    // Forces a timeline check, then waits for at least two more requests and for the poll to
    // finish.
    const auto check = [&] {
        const qsizetype before = w.fake.requests().size();
        model.tick(true);
        ASSERT_TRUE(vtltest::waitUntil([&] { return w.fake.requests().size() >= before + 2 && !model.pollBusy(); }));
    };
    // Fetches the brief again without refresh and waits until that is done.
    const auto reload = [&] {
        model.loadReport(false);
        ASSERT_TRUE(vtltest::waitUntil([&] { return !model.reportBusy(); }));
    };
    const struct {
        const char* tab;
        const char* control;
        std::function<void()> changes;
    } cases[] = {
        {"readTab", "regenerate", [&] { check(); check(); }},
        {"readTab", "refreshTimeline", [&] { reload(); reload(); }},
        {"readTab", "autoBrief", [&] { check(); reload(); }},
        {"searchTab", "searchButton", [&] { check(); reload(); }},
    };
    // Sets a query so the search button is enabled when its turn comes.
    model.setQuery(QStringLiteral("谁来过"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        find<QPushButton>(*v, c.tab)->click();
        // QPointer turns null if a model change deletes the control, which the check after the
        // changes would catch.
        QPointer<QAbstractButton> control = find<QAbstractButton>(*v, c.control);
        ASSERT_TRUE(control->isEnabled());
        control->setFocus();
        ASSERT_TRUE(vtltest::waitUntil([&] { return QApplication::focusWidget() == control; }));
        int clicks = 0;
        // The view is the connection's context, so the counter can later be removed by
        // disconnecting the control from the view.
        QObject::connect(control, &QAbstractButton::clicked, v.get(), [&] { ++clicks; });
        const QPointF middle(control->width() / 2.0, control->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, middle, control->mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(control, &press);
        // The button is already held down when the changes arrive.
        ASSERT_TRUE(control->isDown());

        c.changes();

        ASSERT_FALSE(control.isNull());
        EXPECT_TRUE(control->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), control.data());
        // Still down, so the update did not reset the pressed state.
        EXPECT_TRUE(control->isDown());
        QMouseEvent release(QEvent::MouseButtonRelease, middle, control->mapToGlobal(middle), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(control, &release);
        // Releasing completes exactly one click.
        EXPECT_EQ(clicks, 1);
        // Removes the counter, because it refers to a clicks variable that ends with this pass.
        control->disconnect(v.get());
        // Waits until report, poll and search are all idle, so the next case starts with nothing
        // in flight.
        ASSERT_TRUE(vtltest::waitUntil([&] { return !model.reportBusy() && !model.pollBusy() && !model.searchBusy(); }));
    }
}

}  // namespace
