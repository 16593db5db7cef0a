// The analysis screen across the end of a login and a gateway that goes away and comes
// back, against the gateway fake: what the screen shows and which requests it sends.
#include "AnalysisFixture.h"
#include "UI/Analysis/AnalysisView.h"
#include "UI/Analysis/EventRows.h"
#include "UI/Media/EventPanels.h"

#include <optional>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

using namespace analysistest;

namespace {

QLabel* shownLabel(QWidget& view, const char* name)
{
    for (QLabel* label : view.findChildren<QLabel*>(QString::fromLatin1(name))) {
        if (label->isVisible())
            return label;
    }
    return nullptr;
}

QString shownHeadline(QWidget& view)
{
    QLabel* label = shownLabel(view, "headline");
    return label ? label->text() : QString();
}

QStringList shownErrorTitles(QWidget& view)
{
    QStringList titles;
    for (ErrorBox* box : view.findChildren<ErrorBox*>()) {
        if (box->isVisible())
            titles << box->titleLabel()->text();
    }
    return titles;
}

QJsonObject delayed(double seconds, const QJsonObject& answer, bool once = true)
{
    QJsonObject rule = answer;
    rule.insert("delay", seconds);
    if (once)
        rule.insert("once", true);
    return rule;
}

QJsonObject onceOnly(QJsonObject answer)
{
    answer.insert("once", true);
    return answer;
}

const QJsonObject kFailure{{"status", 500}, {"json", QJsonObject{{"code", 1}, {"message", "模型超时"}}}};

class SessionRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override { freshWorld(); }

    // A new gateway fake (its one-time answers unused), settings and token store.
    void freshWorld()
    {
        m_world.reset();
        m_world = std::make_unique<AnalysisWorld>();
        ASSERT_TRUE(w().fake.ok()) << w().fake.output().toStdString();
        w().tokens = std::make_shared<MemoryTokens>();
    }
    AnalysisWorld& w() const { return *m_world; }

    std::unique_ptr<AnalysisView> view()
    {
        auto v = std::make_unique<AnalysisView>(nullptr, nullptr, nullptr, w().deps(100.0));
        v->resize(900, 640);
        v->show();
        return v;
    }

    static bool onLoginPane(AnalysisView& v)
    {
        return v.findChild<QStackedWidget*>()->currentWidget()->objectName() == QLatin1String("loginPane");
    }

    // Types a user and a password into the login pane and presses the login button.
    void logInThroughTheForm(AnalysisView& v, const QString& user)
    {
        v.findChild<QLineEdit*>("loginUser")->setText(user);
        v.findChild<QLineEdit*>("loginPassword")->setText(QStringLiteral("pw"));
        v.findChild<QPushButton*>("loginButton")->click();
        ASSERT_TRUE(vtltest::waitUntil([&] { return w().gateway->isLoggedIn(); }));
    }

    // "path token" for every request since the log was cleared.
    QStringList sent() const
    {
        QStringList lines;
        for (const QJsonObject& request : w().fake.requests()) {
            const QString authorization = request["headers"].toObject()["Authorization"].toString();
            lines << request["path"].toString() + u' ' + authorization.section(u' ', 1);
        }
        return lines;
    }

    std::unique_ptr<AnalysisWorld> m_world;
};

// An answer that arrives after logout belongs to the ended login: it is dropped, and the
// next login, by another user, starts from nothing and asks for its own brief.
TEST_F(SessionRecoveryTest, AnAnswerAfterLogoutIsDroppedAndTheNextLoginLoadsAnew)
{
    const QJsonObject loginRoute{{"POST /api/auth/login", QJsonArray{GatewayFake::ok(QJsonObject{{"token", "bob-token"}})}}};
    const QJsonObject newBrief = delayed(2.0, report(events({5}), "新的简报"), false);
    struct Case {
        const char* name;
        QJsonObject routes;  // the start-up answers, the one in flight at logout, then the new login's
        std::function<void(AnalysisModel&)> ask;
        int inFlight;  // requests the asking sends before the logout
    };
    const Case cases[] = {
        {"brief",
         {{"POST /api/ai/report",
           QJsonArray{onceOnly(report(events({1}), "开始的简报")), delayed(0.8, report(events({1, 2}), "旧的简报")),
                      newBrief}}},
         [](AnalysisModel& m) { m.loadReport(false); }, 1},
        {"timeline fill",
         {{"POST /api/ai/report", QJsonArray{onceOnly(kFailure), onceOnly(kFailure), newBrief}},
          {"GET /api/events", QJsonArray{onceOnly(page(events({1}))), delayed(0.8, page(events({1, 2, 3})))}}},
         [](AnalysisModel& m) { m.loadReport(false); }, 2},
        {"search",
         {{"POST /api/ai/report", QJsonArray{onceOnly(report(events({1}), "开始的简报")), newBrief}},
          {"POST /api/search", QJsonArray{delayed(0.8, GatewayFake::ok(QJsonObject{{"summary", "旧的结论"}}))}}},
         [](AnalysisModel& m) {
             m.setQuery(QStringLiteral("谁来过"));
             m.runSearch();
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject routes = c.routes;
        routes.insert("GET /api/cameras", QJsonArray{cameraList()});
        routes.insert(loginRoute.begin().key(), loginRoute.begin().value());
        w().fake.setRoutes(routes);
        w().startGateway(true);
        auto v = view();
        AnalysisModel& model = v->model();
        ASSERT_TRUE(vtltest::waitUntil([&] { return !model.examplePrompts().isEmpty(); }));
        const qsizetype before = w().fake.requests().size();
        c.ask(model);
        ASSERT_TRUE(vtltest::waitUntil([&] { return w().fake.requests().size() == before + c.inFlight; }));

        v->findChild<QPushButton*>("logout")->click();
        ASSERT_TRUE(onLoginPane(*v));
        w().fake.clearRequests();
        logInThroughTheForm(*v, QStringLiteral("bob"));
        ASSERT_TRUE(vtltest::waitUntil([&] { return shownHeadline(*v) == QStringLiteral("新的简报"); }));

        EXPECT_EQ(sent(), (QStringList{"/api/auth/login ", "/api/ai/report bob-token"}));
        EXPECT_EQ(shownLabel(*v, "currentUser")->text(), QStringLiteral("bob"));
        EXPECT_EQ(model.report()->events.size(), 1);
        EXPECT_FALSE(model.outcome().has_value());
        EXPECT_EQ(shownLabel(*v, "searchSummary"), nullptr);
        EXPECT_TRUE(shownErrorTitles(*v).isEmpty());
        EXPECT_FALSE(model.reportBusy() || model.searchBusy() || model.pollBusy());
        v.reset();
        freshWorld();
    }
}

// With the gateway down the brief and the list both fail; once it is up, the user's
// refresh or the degraded bar's retry finding it healthy fetches them without a change of day.
TEST_F(SessionRecoveryTest, AGatewayThatComesBackIsReadAgain)
{
    struct Case {
        const char* name;
        std::function<void(AnalysisView&, BackendHealthMonitor&)> recover;
        QStringList sentAfter;
    };
    const Case cases[] = {
        {"refresh button",
         [](AnalysisView& v, BackendHealthMonitor&) { v.findChild<QPushButton*>("refreshTimeline")->click(); },
         {"/api/ai/report kept-token"}},
        {"health check healthy again", [](AnalysisView&, BackendHealthMonitor& health) { health.refresh(); },
         {"/api/ai/report kept-token", "/api/cameras kept-token", "/api/health "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held bound while the gateway is down, so no parallel test can take the port
        // before the fake comes up on it.
        auto down = std::make_optional<vtltest::RefusingTcpPort>();
        const quint16 port = down->port();
        const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(port));
        w().keepToken(QStringLiteral("kept-token"));
        w().gateway = std::make_unique<GatewayClient>(GatewayClient::Options{base, w().tokens, w().settingsFile(), 1.0});
        ASSERT_TRUE(vtltest::waitUntil([&] { return !w().gateway->isRestoring(); }));
        w().health = std::make_unique<BackendHealthMonitor>(BackendHealthMonitor::Options{base});
        w().health->refresh();
        ASSERT_TRUE(vtltest::waitUntil([&] { return w().health->status().isTrouble(); }));
        auto v = view();
        AnalysisModel& model = v->model();
        ASSERT_TRUE(vtltest::waitUntil([&] { return !model.examplePrompts().isEmpty(); }));
        ASSERT_TRUE(vtltest::waitUntil([&] { return model.pollError().has_value(); }));
        EXPECT_TRUE(vtltest::waitUntil([&] { return shownErrorTitles(*v) == QStringList{"简报取不到"}; }));
        EXPECT_FALSE(model.report().has_value());

        down.reset();
        GatewayFake up(port);
        ASSERT_TRUE(up.ok()) << up.output().toStdString();
        up.setRoutes({{"GET /api/cameras", QJsonArray{cameraList()}},
                      {"POST /api/ai/report", QJsonArray{report(events({2, 1}), "恢复后的简报")}},
                      {"GET /api/events", QJsonArray{page(events({2, 1}))}},
                      {"GET /api/health", QJsonArray{GatewayFake::ok(QJsonObject{{"status", "ok"}, {"degraded", false}})}}});
        c.recover(*v, *w().health);
        ASSERT_TRUE(vtltest::waitUntil([&] { return shownHeadline(*v) == QStringLiteral("恢复后的简报"); }));
        // The requests that go out side by side reach the fake each in its own time, the
        // camera list's possibly after the brief's answer is in.
        ASSERT_TRUE(vtltest::waitUntil(
            [&] { return !model.reportBusy() && up.requests().size() >= c.sentAfter.size(); }));
        QStringList asked;
        for (const QJsonObject& request : up.requests())
            asked << request["path"].toString() + u' ' +
                         request["headers"].toObject()["Authorization"].toString().section(u' ', 1);
        asked.sort();  // the camera list and the brief go out side by side
        EXPECT_EQ(asked, c.sentAfter);
        EXPECT_TRUE(shownErrorTitles(*v).isEmpty());
        EXPECT_FALSE(model.pollError().has_value());
        EXPECT_EQ(v->findChild<EventRows*>("timelineRows")->events().size(), 2);
        EXPECT_TRUE(v->findChild<EventRows*>("timelineRows")->isVisible());
        v.reset();
        freshWorld();
    }
}

// Today's brief is on screen when the gateway goes away and the user picks another day.
// When the gateway is back, the picked day's own brief is loaded with its own events:
// nothing of today's brief stays under that day, nor its error or a count of new events.
TEST_F(SessionRecoveryTest, ADayPickedWhileTheGatewayWasDownGetsItsOwnBriefWhenItComesBack)
{
    const QJsonObject tenth{{"body", QJsonObject{{"date", "2026-10-10"}}}};
    const QJsonObject tenthEvents{{"query", QJsonObject{{"startTime", "2026-10-09T16:00:00Z"}}}};
    QJsonObject tenthBrief = report(events({12, 11}), "十号的简报");
    tenthBrief.insert("match", tenth);
    QJsonObject tenthList = page(events({15, 14, 13, 12, 11}));
    tenthList.insert("match", tenthEvents);
    const QJsonObject routes{
        {"GET /api/cameras", QJsonArray{cameraList()}},
        {"POST /api/ai/report", QJsonArray{tenthBrief, report(events({3, 2, 1}), "今天的简报")}},
        {"GET /api/events", QJsonArray{tenthList, page(events({3, 2, 1}))}},
        {"GET /api/health", QJsonArray{GatewayFake::ok(QJsonObject{{"status", "ok"}, {"degraded", false}})}}};
    w().fake.setRoutes(routes);
    w().startGateway(true);
    w().health = std::make_unique<BackendHealthMonitor>(BackendHealthMonitor::Options{w().fake.base()});
    auto v = view();
    AnalysisModel& model = v->model();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !model.examplePrompts().isEmpty(); }));
    ASSERT_EQ(shownHeadline(*v), QStringLiteral("今天的简报"));

    w().fake.goDown();
    w().health->refresh();
    ASSERT_TRUE(vtltest::waitUntil([&] { return w().health->status().isTrouble(); }));
    model.setPickedDate(QDate(2026, 10, 10));
    ASSERT_TRUE(vtltest::waitUntil([&] { return model.reportError().has_value() && !model.reportBusy(); }));
    EXPECT_TRUE(model.reportError()->startsWith(QStringLiteral("连不上网关：")));

    // Back up: a refresh of the timeline alone leaves today's brief its own events.
    w().fake.setRoutes(routes);
    w().fake.clearRequests();
    v->findChild<QPushButton*>("refreshTimeline")->click();
    ASSERT_TRUE(vtltest::waitUntil([&] { return w().requests("/api/events").size() >= 2 && !model.pollBusy(); }));
    EXPECT_EQ(v->findChild<EventRows*>("timelineRows")->events().size(), 3);
    EXPECT_EQ(shownLabel(*v, "newEventsText"), nullptr);

    // The degraded bar's retry finds the gateway well again.
    w().fake.clearRequests();
    w().health->refresh();
    ASSERT_TRUE(vtltest::waitUntil([&] { return shownHeadline(*v) == QStringLiteral("十号的简报"); }));
    ASSERT_TRUE(vtltest::waitUntil([&] { return !model.reportBusy() && !model.pollBusy(); }));
    const QList<QJsonObject> briefs = w().requests("/api/ai/report");
    ASSERT_EQ(briefs.size(), 1);
    EXPECT_EQ(AnalysisWorld::body(briefs[0])["date"].toString(), QStringLiteral("2026-10-10"));
    QList<qint64> shown;
    for (const AIEvent& e : v->findChild<EventRows*>("timelineRows")->events())
        shown << e.id;
    EXPECT_EQ(shown, (QList<qint64>{12, 11}));
    EXPECT_TRUE(shownErrorTitles(*v).isEmpty());
    EXPECT_EQ(shownLabel(*v, "newEventsText"), nullptr);
    EXPECT_EQ(model.newCount(), 0);
}

// A check answered 401 ends the login; the next login shows none of the old token's errors.
TEST_F(SessionRecoveryTest, ExpiryThenLoginAgainShowsNoOldErrors)
{
    w().fake.setRoutes({{"GET /api/cameras", QJsonArray{cameraList()}},
                      {"POST /api/ai/report", QJsonArray{onceOnly(report(events({1}), "开始的简报")),
                                                         report(events({1}), "重新登录后的简报")}},
                      {"GET /api/events", QJsonArray{QJsonObject{{"status", 401}, {"json", QJsonObject{{"code", 401}}}}}},
                      {"POST /api/auth/login", QJsonArray{GatewayFake::ok(QJsonObject{{"token", "second-token"}})}}});
    w().startGateway(true);
    auto v = view();
    AnalysisModel& model = v->model();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !model.examplePrompts().isEmpty(); }));
    v->findChild<QPushButton*>("refreshTimeline")->click();
    ASSERT_TRUE(vtltest::waitUntil([&] { return onLoginPane(*v); }));

    w().fake.clearRequests();
    logInThroughTheForm(*v, QStringLiteral("admin"));
    ASSERT_TRUE(vtltest::waitUntil([&] { return shownHeadline(*v) == QStringLiteral("重新登录后的简报"); }));
    EXPECT_EQ(sent(), (QStringList{"/api/auth/login ", "/api/ai/report second-token"}));
    EXPECT_EQ(shownLabel(*v, "pollError"), nullptr);
    EXPECT_FALSE(model.pollError().has_value());
    EXPECT_TRUE(shownErrorTitles(*v).isEmpty());
}

}  // namespace
