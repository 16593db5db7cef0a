// The analysis screen's model against the gateway fake, on a scaled loop and an injected clock.
#include "AnalysisFixture.h"
#include "support/FullDiskRetry.h"
#include "support/SmallDisk.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace analysistest;
using uitest::LogProbe;

namespace {

// Whatever the model has sent so far has reached the fake: the calls it queued have run
// and each exchange it started has its answer.
bool sentHasArrived(const AnalysisModel& model)
{
    // Queued calls run first, so an exchange the model has only scheduled is already under way
    // when the count is checked.
    return vtltest::runQueuedCalls() &&
           vtltest::waitUntil([&] { return vtltest::httpExchangesUnderWay(model) == 0; });
}

class AnalysisModelTest : public ::testing::Test {
protected:
    // If the fake fails to start, every test stops here and shows the fake's output.
    void SetUp() override { ASSERT_TRUE(w.fake.ok()) << w.fake.output().toStdString(); }

    // Logged in with cameras and a brief of the given events; waits for the start-up chain.
    std::unique_ptr<AnalysisModel> loggedIn(const QJsonArray& briefEvents, QJsonObject extraRoutes = {},
                                            double scale = 100.0)
    {
        // These are the default routes for the start-up chain. insert overwrites by key, so any
        // route in extraRoutes replaces its default.
        QJsonObject routes{{"GET /api/cameras", QJsonArray{cameraList()}},
                           {"POST /api/ai/report", QJsonArray{report(briefEvents)}},
                           {"GET /api/events", QJsonArray{page(briefEvents)}}};
        for (auto it = extraRoutes.begin(); it != extraRoutes.end(); ++it)
            routes.insert(it.key(), it.value());
        w.fake.setRoutes(routes);
        // true keeps a token first, so the model sees a logged-in client from its first moment.
        w.startGateway(true);
        auto model = std::make_unique<AnalysisModel>(w.deps(scale));
        // Example prompts appear only once the first brief has ended, so this waits out the whole
        // chain of cameras and brief.
        EXPECT_TRUE(vtltest::waitUntil([&] { return !model->examplePrompts().isEmpty(); }));
        return model;
    }

    AnalysisWorld w;
};

TEST_F(AnalysisModelTest, WithoutAKeptTokenNothingIsAsked)
{
    w.startGateway(false);
    AnalysisModel model(w.deps());
    // The 200 ms spin gives any timer in the model the chance to fire before the test checks that
    // nothing was sent.
    vtltest::spinFor(std::chrono::milliseconds(200));
    ASSERT_TRUE(sentHasArrived(model));
    EXPECT_FALSE(model.inContent());
    EXPECT_TRUE(w.fake.requests().isEmpty());
}

TEST_F(AnalysisModelTest, LoginLoadsCamerasThenTodaysBriefThenOffersPrompts)
{
    // The brief is held until the test has looked at the model while it loads.
    const QTemporaryDir gates;
    const QString looked = gates.filePath(QStringLiteral("looked"));
    // wait_for holds the brief's reply until the named file exists. Writing that file below
    // releases it.
    w.fake.setRoutes({{"POST /api/auth/login", QJsonArray{GatewayFake::ok(QJsonObject{{"token", "t"}})}},
                      {"GET /api/cameras", QJsonArray{cameraList()}},
                      {"POST /api/ai/report", QJsonArray{QJsonObject{{"wait_for", looked}, {"json", report(events({5})).value("json")}}}}});
    GatewayClient& gateway = w.startGateway(false);
    AnalysisModel model(w.deps());
    gateway.login(QStringLiteral("admin"), QStringLiteral("pw"));
    // reportBusy turning true shows the brief request is out and being held by the fake.
    ASSERT_TRUE(vtltest::waitUntil([&] { return model.reportBusy(); }));
    EXPECT_TRUE(model.examplePrompts().isEmpty());  // only once the first brief has ended
    vtltest::writeFile(looked, {});
    ASSERT_TRUE(vtltest::waitUntil([&] { return !model.examplePrompts().isEmpty(); }));
    EXPECT_EQ(model.examplePrompts(), (QStringList{"玄关都有谁出现过", "今天书房有人吗", "有没有人拿快递"}));
    const QList<QJsonObject> requests = w.fake.requests();
    // Three requests in order: the login, the camera list, then the brief.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[1]["path"].toString(), QStringLiteral("/api/cameras"));
    EXPECT_EQ(requests[2]["path"].toString(), QStringLiteral("/api/ai/report"));
    // refresh is false because this first brief is not a regeneration.
    EXPECT_EQ(AnalysisWorld::body(requests[2]), (QJsonObject{{"date", "2026-10-12"}, {"refresh", false}}));
    EXPECT_EQ(model.gatewayCameras().size(), 3);
    EXPECT_EQ(model.briefIDs(), QSet<qint64>{5});
}

TEST_F(AnalysisModelTest, ExpiredLoginOnTheCameraListReturnsToTheLoginPane)
{
    // Only the camera list is routed, and it answers 401, which ends the login.
    w.fake.setRoutes({{"GET /api/cameras", QJsonArray{QJsonObject{{"status", 401}, {"json", QJsonObject{{"code", 401}}}}}}});
    LogProbe probe(QStringLiteral("分析"));
    w.startGateway(true);
    AnalysisModel model(w.deps());
    ASSERT_TRUE(vtltest::waitUntil([&] { return !w.gateway->isLoggedIn(); }));
    vtltest::spinFor(std::chrono::milliseconds(200));
    ASSERT_TRUE(sentHasArrived(model));
    EXPECT_FALSE(model.inContent());
    EXPECT_EQ(model.cameraLoadError(), QStringLiteral("登录已过期，请重新登录网关"));
    EXPECT_TRUE(probe.contains(QStringLiteral("读设备清单失败：登录已过期，请重新登录网关")));
    // The single request is the camera list; the model started no brief once the login ended.
    EXPECT_EQ(w.fake.requests().size(), 1);  // no brief after that
}

// A request answered 401 ends the login before its own answer comes back; that failure
// is still written under "分析" like any other.
TEST_F(AnalysisModelTest, FailuresAnswered401AreLoggedThoughTheLoginHasEnded)
{
    const QJsonObject expired{{"status", 401}, {"json", QJsonObject{{"code", 401}}}};
    struct Case {
        const char* name;
        const char* route;
        std::function<void(AnalysisModel&)> ask;
        QString logged;
    };
    const Case cases[] = {
        {"timeline check", "GET /api/events", [](AnalysisModel& m) { m.tick(true); },
         QStringLiteral("时间轴自动更新失败：登录已过期，请重新登录网关")},
        {"brief", "POST /api/ai/report", [](AnalysisModel& m) { m.loadReport(false); },
         QStringLiteral("简报失败：登录已过期，请重新登录网关")},
        {"search", "POST /api/search",
         [](AnalysisModel& m) {
             m.setQuery(QStringLiteral("谁来过"));
             m.runSearch();
         },
         QStringLiteral("检索失败：登录已过期，请重新登录网关")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets new in-memory token storage and, through loggedIn, a new client and
        // model.
        w.tokens = std::make_shared<MemoryTokens>();
        auto model = loggedIn(events({1}));
        // The route under test gets its 401 only after the start-up chain has finished with the
        // default answer.
        w.fake.answer(QString::fromLatin1(c.route), expired);
        // The probe is created after start-up, so it sees only the messages from this case.
        LogProbe probe(QStringLiteral("分析"));
        c.ask(*model);
        ASSERT_TRUE(vtltest::waitUntil([&] { return !w.gateway->isLoggedIn(); }));
        EXPECT_TRUE(vtltest::waitUntil([&] { return probe.contains(c.logged); })) << probe.messages().join(u'\n').toStdString();
        EXPECT_FALSE(model->inContent());
        // The failure appears exactly once among the probe's messages.
        EXPECT_EQ(probe.messages().count(c.logged), 1);
    }
}

TEST_F(AnalysisModelTest, RegenerateCap)
{
    auto model = loggedIn(events({1}));
    // Returns how many brief requests one regeneration sent: 1 if it went out, 0 if the cap
    // stopped it.
    const auto regenerate = [&] {
        const qsizetype before = w.requests("/api/ai/report").size();
        model->loadReport(true);
        vtltest::waitUntil([&] { return !model->reportBusy(); });
        return w.requests("/api/ai/report").size() - before;
    };
    // Stored as day|count; 49 leaves one regeneration below the cap of 50.
    w.settings()->setValue(AnalysisModel::kRegenKey, "2026-10-12|49");
    EXPECT_EQ(regenerate(), 1);
    EXPECT_TRUE(AnalysisWorld::body(w.requests("/api/ai/report").last())["refresh"].toBool());
    // The count goes from 49 to 50 as the request is sent, which leaves regenRemaining at 0.
    EXPECT_EQ(w.settings()->value(AnalysisModel::kRegenKey).toString(), QStringLiteral("2026-10-12|50"));
    EXPECT_EQ(model->regenCountToday(), 50);
    EXPECT_EQ(model->regenRemaining(), 0);

    LogProbe probe(QStringLiteral("分析"));
    // At the cap no request is sent and nothing is logged. The brief already shown stays.
    EXPECT_EQ(regenerate(), 0);
    EXPECT_EQ(model->reportError(),
              QStringLiteral("今日「重新生成」已用满 50 次上限，明天自动归零。已生成的简报仍可正常查看（点一次即命中缓存，秒回）。"));
    EXPECT_TRUE(probe.messages().isEmpty());
    EXPECT_TRUE(model->report().has_value());

    // Another day's count or junk reads 0; a failed regeneration stays counted.
    w.fake.answer(QStringLiteral("POST /api/ai/report"), {{"status", 500}});
    // A count stored for another day, or with an unreadable day, restarts from 0. The regeneration
    // is then sent and stored as 1, even though the fake answers 500.
    for (const char* stored : {"2026-10-11|50", "junk|50"}) {
        w.settings()->setValue(AnalysisModel::kRegenKey, stored);
        EXPECT_EQ(regenerate(), 1) << stored;
        EXPECT_EQ(w.settings()->value(AnalysisModel::kRegenKey).toString(), QStringLiteral("2026-10-12|1")) << stored;
    }
}

// Regenerations counted on a full disk still count against the cap, and the count lands
// in the settings once space is back, by the retry timer.
TEST_F(AnalysisModelTest, DayCountsThatFailedOnAFullDiskLandWhenSpaceIsBack)
{
    // fill() and release() make writes to the settings file fail and then succeed again.
    vtltest::SmallDisk disk;
    ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
    const QString file = disk.path() + QStringLiteral("/settings.ini");
    // The file starts with 3 regenerations already counted for the injected day.
    vtltest::writeFile(file, "[General]\nanalysis.regenToday=2026-10-12|3\n");
    w.fake.setRoutes({{"GET /api/cameras", QJsonArray{cameraList()}},
                      {"POST /api/ai/report", QJsonArray{report(events({1}))}},
                      {"GET /api/events", QJsonArray{page(events({1}))}}});
    w.startGateway(true);
    AnalysisModel::Dependencies deps = w.deps(100.0);
    deps.settingsFile = file;
    deps.settingsRetryMs = 50;
    AnalysisModel model(deps);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !model.examplePrompts().isEmpty(); }));

    // Snapshot taken before filling the disk, to show that the failed writes leave the file
    // untouched.
    const QByteArray before = vtltest::readFile(file);
    disk.fill();
    LogProbe log(QStringLiteral("分析"));
    for (int i = 0; i < 2; ++i) {
        model.loadReport(true);
        ASSERT_TRUE(vtltest::waitUntil([&] { return !model.reportBusy(); }));
    }
    // Two regenerations on top of the stored 3 give 5 in memory, though neither write reached the
    // file.
    EXPECT_EQ(model.regenCountToday(), 5);
    EXPECT_EQ(vtltest::readFile(file), before);
    EXPECT_TRUE(log.contains(QStringLiteral("设置未能保存（%1）：无法写入文件，原文件保持不变").arg(file)));

    disk.release();
    // settingsRetryMs of 50 makes retries frequent. The 30 s limit only bounds how long the
    // released disk may take.
    ASSERT_TRUE(vtltest::waitUntil([&] { return log.contains(QStringLiteral("分析次数已重新写入设置文件")); },
                                   std::chrono::seconds(30)));
    // The retry writes the latest count, 5, in one step.
    EXPECT_EQ(vtltest::readFile(file), "[General]\nanalysis.regenToday=2026-10-12|5\n");
}

// The auto-brief switch flipped on a full disk lands once space is back, as it is then.
TEST_F(AnalysisModelTest, AnAutoBriefSwitchThatFailedOnAFullDiskLandsWhenSpaceIsBack)
{
    vtltest::SmallDisk disk;
    ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
    const QString file = disk.path() + QStringLiteral("/settings.ini");
    vtltest::writeFile(file, "[General]\nanalysis.autoBrief=false\n");
    // The switch is flipped without a logged-in client; only the settings file is involved.
    w.startGateway(false);
    AnalysisModel::Dependencies deps = w.deps();
    deps.settingsFile = file;
    deps.settingsRetryMs = 50;
    AnalysisModel model(deps);
    struct Step {
        const char* name;
        std::function<void()> flip;
        QByteArray landed;
    };
    const Step steps[] = {
        {"on", [&] { model.setAutoBriefEnabled(true); }, "[General]\nanalysis.autoBrief=true\n"},
        // Flipped again while full: the retry carries the last state, not the first.
        {"off and on and off", [&] {
             model.setAutoBriefEnabled(false);
             model.setAutoBriefEnabled(true);
             model.setAutoBriefEnabled(false);
         }, "[General]\nanalysis.autoBrief=false\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Each step runs the flip while the disk is full, then expects its log line and the final
        // file text once space is back.
        vtltest::expectSettingsWriteLandsWhenSpaceIsBack(disk, file, QStringLiteral("分析"), step.flip,
                                                         QStringLiteral("自动简报开关已重新写入设置文件"), step.landed);
    }
}

TEST_F(AnalysisModelTest, FailedBriefFallsBackToTheTimeline)
{
    // The brief fails with a message while the events route works, so the model falls back to the
    // event list.
    w.fake.setRoutes({{"GET /api/cameras", QJsonArray{cameraList()}},
                      {"POST /api/ai/report", QJsonArray{QJsonObject{{"status", 500}, {"json", QJsonObject{{"code", 1}, {"message", "模型超时"}}}}}},
                      {"GET /api/events", QJsonArray{page(events({9, 8}))}}});
    LogProbe probe(QStringLiteral("分析"));
    w.startGateway(true);
    AnalysisModel model(w.deps(100.0));
    ASSERT_TRUE(vtltest::waitUntil([&] { return !model.examplePrompts().isEmpty(); }));
    ASSERT_TRUE(model.report().has_value());
    // timelineOnly marks a report built from the list alone. Its events add nothing to briefIDs.
    EXPECT_TRUE(model.report()->timelineOnly);
    EXPECT_EQ(model.report()->events.size(), 2);
    EXPECT_TRUE(model.briefIDs().isEmpty());
    EXPECT_EQ(model.reportError(), QStringLiteral("网关返回 500：模型超时"));
    // The log shows the newest event's time in local time, so the expected text is built the same
    // way instead of hard-coded.
    const QString newest = QDateTime(QDate(2026, 10, 12), QTime(6, 0), Qt::UTC).toLocalTime().toString("HH:mm:ss");
    EXPECT_EQ(probe.messages(), (QStringList{QStringLiteral("简报失败：网关返回 500：模型超时"),
                                             QStringLiteral("简报不可用，仅时间轴：2 条（最新 %1）").arg(newest)}));

    // Both failing: the list's error goes to the timeline's error line.
    w.fake.answer(QStringLiteral("POST /api/ai/report"), {{"status", 502}});
    w.fake.setRoutes({{"POST /api/ai/report", QJsonArray{QJsonObject{{"status", 502}}}},
                      {"GET /api/events", QJsonArray{QJsonObject{{"status", 503}}}}});
    model.loadReport(false);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !model.reportBusy(); }));
    EXPECT_EQ(model.pollError(), QStringLiteral("简报与事件列表都取不到：网关返回 503"));
    EXPECT_EQ(model.report()->events.size(), 2);
}

TEST_F(AnalysisModelTest, AFailedBriefKeepsARealBriefAndFetchesNoList)
{
    auto model = loggedIn(events({1, 2}));
    // A real brief is already showing, so a failed reload keeps it and asks for no list.
    w.fake.answer(QStringLiteral("POST /api/ai/report"), {{"status", 500}});
    // Cleared so that only requests caused by the reload below are counted.
    w.fake.clearRequests();
    model->loadReport(false);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !model->reportBusy(); }));
    EXPECT_FALSE(model->report()->timelineOnly);
    EXPECT_EQ(model->reportError(), QStringLiteral("网关返回 500"));
    EXPECT_TRUE(w.requests("/api/events").isEmpty());
}

TEST_F(AnalysisModelTest, SelectionReloadsAndOldDaysAreDropped)
{
    auto model = loggedIn(events({1}));
    EXPECT_EQ(model->cameraFilterText(), QStringLiteral("全部设备"));
    w.fake.clearRequests();
    // Clearing the selection while the filter shows all devices sends no request.
    model->clearCameraSelection();
    EXPECT_TRUE(w.fake.requests().isEmpty());
    // Selecting every camera reloads the brief with all three ids in its body.
    model->selectAllCameras();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !model->reportBusy(); }));
    ASSERT_EQ(w.requests("/api/ai/report").size(), 1);
    QJsonArray ids = AnalysisWorld::body(w.requests("/api/ai/report")[0])["cameraIds"].toArray();
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(model->cameraFilterText(), QStringLiteral("已选 3 台"));
    model->clearCameraSelection();
    model->setCameraSelected(2, true);
    EXPECT_EQ(model->cameraFilterText(), QStringLiteral("门口"));
    model->setCameraSelected(2, false);
    // Id 99 is not in the camera list, so the filter text falls back to a count instead of a name.
    model->setCameraSelected(99, true);
    EXPECT_EQ(model->cameraFilterText(), QStringLiteral("已选 1 台"));
    model->setCameraSelected(99, false);
    // Waits for any reload the selection changes started, before the routes are swapped.
    ASSERT_TRUE(vtltest::waitUntil([&] { return !model->reportBusy(); }));

    // A slow brief for day A that ends after day B's is dropped.
    w.fake.setRoutes({{"POST /api/ai/report",
                       QJsonArray{QJsonObject{{"match", QJsonObject{{"body", QJsonObject{{"date", "2026-10-10"}}}}},
                                              {"delay", 1.0}, {"json", report(events({10}), "A").value("json")}},
                                  report(events({11}), "B")}}});
    // Picking A and then B at once starts two exchanges. A's is matched by its date and delayed 1
    // s, so B's answer arrives first.
    model->setPickedDate(QDate(2026, 10, 10));
    model->setPickedDate(QDate(2026, 10, 11));
    // Both exchanges must be out together; otherwise the late answer for A would never be tested.
    ASSERT_GE(vtltest::httpExchangesUnderWay(*model), 2);
    ASSERT_TRUE(vtltest::waitUntil([&] { return model->report() && model->report()->headline == "B"; }));
    // Two requests at the fake show that A's was received; the wait below makes sure its late
    // answer was handled and dropped.
    ASSERT_TRUE(vtltest::waitUntil([&] { return w.fake.requests().size() >= 2 && !model->reportBusy(); }));
    // Day A's brief has been handed to the model once no exchange of the model is under way.
    ASSERT_TRUE(sentHasArrived(*model));
    EXPECT_EQ(model->report()->headline, QStringLiteral("B"));
    EXPECT_FALSE(model->reportBusy());
}

TEST_F(AnalysisModelTest, TimelineProbesAndUpdates)
{
    // 30 s of the loop take 0.3 s here.
    auto model = loggedIn(events({3, 2, 1}), {{"GET /api/events", QJsonArray{QJsonObject{{"match", QJsonObject{{"query", QJsonObject{{"pageSize", "1"}}}}}, {"json", page(events({3})).value("json")}},
                                                                             page(events({3, 2, 1}))}}},
                          0.01);
    // The probe asks for one event (pageSize 1) and its match returns only id 3. Every other query
    // gets the full list.
    w.fake.clearRequests();
    // The first probe sees 3 as new and fetches once; afterwards only probes.
    ASSERT_TRUE(vtltest::waitUntil([&] { return w.requests("/api/events").size() >= 3; }, std::chrono::seconds(60)));
    const QList<QJsonObject> first = w.requests("/api/events");
    // List fetches are told apart from probes by a query starting with pageSize=300. A count of 1
    // means one list fetch, and after that only probes.
    int lists = 0;
    for (const QJsonObject& r : first)
        lists += r["query"].toString().startsWith("pageSize=300") ? 1 : 0;
    EXPECT_EQ(lists, 1);
    EXPECT_TRUE(model->lastCheckedAt().has_value());

    // A new id: the list is fetched and the timeline grows.
    LogProbe probe(QStringLiteral("分析"));
    // The probe now reports id 4, newer than the 3 already seen, so the loop fetches the full list
    // of four.
    w.fake.setRoutes({{"GET /api/events", QJsonArray{QJsonObject{{"match", QJsonObject{{"query", QJsonObject{{"pageSize", "1"}}}}}, {"json", page(events({4})).value("json")}},
                                                     page(events({4, 3, 2, 1}))}}});
    ASSERT_TRUE(vtltest::waitUntil([&] { return model->report()->events.size() == 4; }));
    EXPECT_TRUE(probe.messages().first().startsWith(QStringLiteral("时间轴已更新：3 → 4 条（最新 ")));
    // The timeline grew from 3 to 4 events, so one is new.
    EXPECT_EQ(model->newCount(), 1);

    // A past day: the loop asks nothing until the user forces a check.
    model->setPickedDate(QDate(2026, 10, 1));
    // Nor a check of today still on its way: the fake would log it after the clearing.
    ASSERT_TRUE(vtltest::waitUntil([&] { return !model->reportBusy() && !model->pollBusy(); }));
    w.fake.clearRequests();
    // 800 ms covers several 0.3 s loop periods at scale 0.01, long enough for an unwanted check to
    // show up.
    vtltest::spinFor(std::chrono::milliseconds(800));
    ASSERT_TRUE(sentHasArrived(*model));
    EXPECT_TRUE(w.requests("/api/events").isEmpty());
    // tick(true) forces a check even for a past day, and at least two event requests follow.
    model->tick(true);
    ASSERT_TRUE(vtltest::waitUntil([&] { return w.requests("/api/events").size() >= 2; }));
}

TEST_F(AnalysisModelTest, AFailedListFetchIsRetried)
{
    auto model = loggedIn(events({1}), {}, 100.0);
    // The probe answers id 2. The once entry makes the first list fetch fail with 500; later
    // fetches return both events.
    w.fake.setRoutes({{"GET /api/events", QJsonArray{QJsonObject{{"match", QJsonObject{{"query", QJsonObject{{"pageSize", "1"}}}}}, {"json", page(events({2})).value("json")}},
                                                     QJsonObject{{"once", true}, {"status", 500}},
                                                     page(events({2, 1}))}}});
    model->tick(false);
    ASSERT_TRUE(vtltest::waitUntil([&] { return model->pollError().has_value() && !model->pollBusy(); }));
    EXPECT_EQ(model->pollError(), QStringLiteral("网关返回 500"));
    // The probed id is not kept when the list fetch fails. The next tick therefore sees id 2 as
    // new again and fetches the list once more.
    EXPECT_FALSE(model->probeSeenID().has_value());
    model->tick(false);
    ASSERT_TRUE(vtltest::waitUntil([&] { return model->report()->events.size() == 2; }));
    EXPECT_FALSE(model->pollError().has_value());
    EXPECT_EQ(model->probeSeenID(), 2);
}

TEST_F(AnalysisModelTest, AutomaticBrief)
{
    auto model = loggedIn(events({1}), {}, 100.0);
    // Routes the probe to the newest id and the list to all ids, with a brief that takes 0.5 s. It
    // then runs one check and waits for it to end.
    const auto newEvents = [&](std::initializer_list<qint64> ids) {
        QJsonArray list = events(ids);
        w.fake.setRoutes({{"GET /api/events", QJsonArray{QJsonObject{{"match", QJsonObject{{"query", QJsonObject{{"pageSize", "1"}}}}}, {"json", page(QJsonArray{list.first()}).value("json")}},
                                                         page(list)}},
                          {"POST /api/ai/report", QJsonArray{QJsonObject{{"delay", 0.5}, {"json", report(events({1})).value("json")}}}}});
        model->tick(false);
        vtltest::waitUntil([&] { return !model->pollBusy(); });
    };
    model->setAutoBriefEnabled(true);
    // Turning the switch on writes it to the settings at once.
    EXPECT_TRUE(w.settings()->value(AnalysisModel::kAutoBriefKey).toBool());
    EXPECT_EQ(model->autoBriefNote(), QStringLiteral("已开启：有新事件时自动重算简报（最短间隔 5 分钟，每日最多 30 次）"));
    w.fake.clearRequests();
    // Ids 4, 3 and 2 are new next to the brief's 1, hence 3 new events.
    newEvents({4, 3, 2, 1});
    EXPECT_EQ(model->autoBriefNote(), QStringLiteral("检测到 3 条新事件，已自动重算简报（今日第 1 次）"));
    ASSERT_TRUE(vtltest::waitUntil([&] { return w.requests("/api/ai/report").size() == 1; }));
    // An automatic brief isn't a regeneration, so refresh stays false. It counts under the
    // auto-brief key, not the regeneration key.
    EXPECT_FALSE(AnalysisWorld::body(w.requests("/api/ai/report")[0])["refresh"].toBool());
    EXPECT_EQ(w.settings()->value(AnalysisModel::kAutoBriefCountKey).toString(), QStringLiteral("2026-10-12|1"));
    ASSERT_TRUE(vtltest::waitUntil([&] { return !model->reportBusy(); }));

    // 100 s later the spacing holds it back; 299.2 s rounds the wait up to 1 s.
    w.clock = w.clock.addSecs(100);
    // 100 s after the first automatic brief, 300 − 100 = 200 s of the 5-minute spacing remain.
    newEvents({5, 4, 3, 2, 1});
    EXPECT_EQ(model->autoBriefNote(), QStringLiteral("新增 4 条，但距上次自动更新不足 5 分钟，200 秒后再试"));
    // 199.2 s more brings the gap to 299.2 s; the 0.8 s left is shown as 1 s.
    w.clock = w.clock.addMSecs(199200);
    newEvents({6, 5, 4, 3, 2, 1});
    EXPECT_EQ(model->autoBriefNote(), QStringLiteral("新增 5 条，但距上次自动更新不足 5 分钟，1 秒后再试"));

    // At the day's cap nothing is sent.
    w.settings()->setValue(AnalysisModel::kAutoBriefCountKey, "2026-10-12|30");
    w.clock = w.clock.addSecs(600);
    w.fake.clearRequests();
    newEvents({7, 6, 5, 4, 3, 2, 1});
    EXPECT_EQ(model->autoBriefNote(), QStringLiteral("今日自动更新已达 30 次上限，明天归零；需要的话手动点「更新简报」"));
    vtltest::spinFor(std::chrono::milliseconds(200));
    ASSERT_TRUE(sentHasArrived(*model));
    EXPECT_TRUE(w.requests("/api/ai/report").isEmpty());

    // The switch survives a restart of the screen.
    AnalysisModel again(w.deps());
    EXPECT_TRUE(again.autoBriefEnabled());
    EXPECT_FALSE(again.autoBriefNote().has_value());
}

TEST_F(AnalysisModelTest, Search)
{
    auto model = loggedIn(events({1}));
    // The slow question is matched by its query and answered after 1 s with another summary. Every
    // other question gets the quick answer.
    w.fake.setRoutes({{"POST /api/search",
                       QJsonArray{QJsonObject{{"match", QJsonObject{{"body", QJsonObject{{"query", "慢"}}}}}, {"delay", 1.0},
                                              {"json", GatewayFake::envelope(QJsonObject{{"summary", "慢的"}})}},
                                  GatewayFake::ok(QJsonObject{{"summary", "有人拿了快递"}, {"events", events({7, 8, 9})}})}}});
    // The ideographic and ASCII spaces around the text are trimmed in the request body but kept in
    // the query the user sees.
    model->setQuery(QStringLiteral("\u3000 谁拿了快递 \t"));
    model->runSearch();
    ASSERT_TRUE(vtltest::waitUntil([&] { return model->outcome().has_value(); }));
    EXPECT_EQ(AnalysisWorld::body(w.requests("/api/search")[0])["query"].toString(), QStringLiteral("谁拿了快递"));
    EXPECT_EQ(model->query(), QStringLiteral("\u3000 谁拿了快递 \t"));

    w.fake.clearRequests();
    // A query of only whitespace sends nothing and never turns busy.
    model->setQuery(QStringLiteral("\u3000  "));
    model->runSearch();
    EXPECT_TRUE(w.fake.requests().isEmpty());
    EXPECT_FALSE(model->searchBusy());

    // The newest question wins: a slow earlier answer is not applied.
    model->setQuery(QStringLiteral("慢"));
    model->runSearch();
    // Using an example prompt replaces the query and starts its own search while the slow one is
    // still out.
    model->useExamplePrompt(QStringLiteral("有没有人拿快递"));
    EXPECT_EQ(model->query(), QStringLiteral("有没有人拿快递"));
    ASSERT_GE(vtltest::httpExchangesUnderWay(*model), 2);
    ASSERT_TRUE(vtltest::waitUntil([&] { return !model->searchBusy(); }));
    // The slow answer has been handed to the model once no exchange of the model is under way.
    ASSERT_TRUE(sentHasArrived(*model));
    EXPECT_EQ(model->outcome()->summary, QStringLiteral("有人拿了快递"));

    QList<AIEvent> opened;
    int at = -1;
    QObject::connect(model.get(), &AnalysisModel::eventOpened, [&](const QList<AIEvent>& list, int index) {
        opened = list;
        at = index;
    });
    // Index 2 of three events is passed through as given.
    model->openEvent(model->outcome()->events, 2);
    EXPECT_EQ(at, 2);
    EXPECT_EQ(opened.size(), 3);
    // An index past the end leaves at at 2. With an empty list, the signal carries index 0.
    model->openEvent(model->outcome()->events, 7);
    EXPECT_EQ(at, 2);
    model->openEvent({}, 4);
    EXPECT_EQ(at, 0);
}

}  // namespace
