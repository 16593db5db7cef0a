// The gateway client against the gateway fake and the harness's real keyring.
#include "Analysis/AnalysisRefresh.h"
#include "Backend/GatewayClient.h"
#include "Backend/GatewayTransport.h"
#include "Devices/KeychainCredentialStore.h"
#include "GatewayFake.h"
#include "Devices/FakeCredentialStore.h"
#include "support/FullDiskRetry.h"
#include "support/GuiWatchdog.h"
#include "support/LogProbe.h"
#include "support/SmallDisk.h"

#include <QJsonArray>
#include <QUuid>

#include <gtest/gtest.h>

using backendtest::GatewayFake;
using uitest::LogProbe;

namespace {

// Each test gets a fresh fake, a temporary directory for the settings file, and a real keychain
// store under a random service name, so tests share no token with each other or with earlier runs.
class GatewayClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fake.ok()) << fake.output().toStdString(); }

    // Waits until the client has finished restoring, so isLoggedIn reflects the token read from
    // the store. scale multiplies the client's deadlines, as the 0.05 case below shows. The base
    // defaults to the fake.
    std::unique_ptr<GatewayClient> makeClient(std::optional<QUrl> base = std::nullopt, double scale = 1.0)
    {
        GatewayClient::Options options;
        options.baseURL = base.value_or(fake.base());
        options.tokens = tokens;
        options.settingsFile = settingsFile();
        options.timeScale = scale;
        auto client = std::make_unique<GatewayClient>(options);
        EXPECT_TRUE(vtltest::waitUntil([&] { return !client->isRestoring(); }));
        return client;
    }

    QString settingsFile() const { return dir.filePath(QStringLiteral("settings.ini")); }
    // A new QSettings on each call rereads the file, so it shows what the client has written so
    // far.
    std::unique_ptr<QSettings> settings() const
    {
        return std::make_unique<QSettings>(settingsFile(), QSettings::IniFormat);
    }

    // Reads through the same store the client uses and waits for the callback. Any outcome other
    // than Ok gives nullopt, so a missing token and a failed read look the same; if the callback
    // never comes, nullopt is returned too.
    std::optional<QString> keptToken()
    {
        bool done = false;
        std::optional<QString> token;
        tokens->read(GatewayClient::kTokenKey, [&](CredentialStore::Outcome outcome, const QString& secret) {
            if (outcome == CredentialStore::Outcome::Ok)
                token = secret;
            done = true;
        });
        vtltest::waitUntil([&] { return done; });
        return token;
    }
    // The write's outcome is ignored; the helper only waits until the callback has run.
    void keepToken(const QString& token)
    {
        bool done = false;
        tokens->write(GatewayClient::kTokenKey, token, [&](CredentialStore::Outcome) { done = true; });
        vtltest::waitUntil([&] { return done; });
    }

    // Answers the login with the given token only, so the session's user is the login name
    // "admin". A fatal assertion here returns from this helper only, not from the calling test.
    void loginAs(GatewayClient& client, const QString& token)
    {
        fake.answer(QStringLiteral("POST /api/auth/login"),
                    GatewayFake::ok(QJsonObject{{QStringLiteral("token"), token}}));
        bool done = false;
        client.login(QStringLiteral("admin"), QStringLiteral("pw"), nullptr, [&] { done = true; });
        ASSERT_TRUE(vtltest::waitUntil([&] { return done; }));
        ASSERT_TRUE(client.isLoggedIn());
    }

    // Waits up to 30 s for the callback to fill the slot; an empty slot becomes an unreachable
    // error, so a lost callback fails the test instead of reading an empty optional.
    template <typename T>
    GatewayResult<T> wait(std::optional<GatewayResult<T>>& slot)
    {
        EXPECT_TRUE(vtltest::waitUntil([&] { return slot.has_value(); }, std::chrono::seconds(30)));
        return slot.value_or(GatewayResult<T>(GatewayError::unreachable(QStringLiteral("no answer"))));
    }

    GatewayResult<GatewayClient::CameraList> cameras(GatewayClient& client)
    {
        std::optional<GatewayResult<GatewayClient::CameraList>> slot;
        client.fetchCameras(nullptr, [&](auto r) { slot = std::move(r); });
        return wait(slot);
    }

    GatewayFake fake;
    QTemporaryDir dir;
    // Tests may swap in a FakeCredentialStore before building a client, as the full-disk and
    // no-keyring tests do.
    std::shared_ptr<CredentialStore> tokens = std::make_shared<KeychainCredentialStore>(
        QStringLiteral("VistrelTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
};

TEST_F(GatewayClientTest, LoginKeepsTheSessionAcrossARestartUntilLogout)
{
    auto client = makeClient();
    EXPECT_FALSE(client->isLoggedIn());
    LogProbe mark(QStringLiteral("网关"));
    fake.answer(QStringLiteral("POST /api/auth/login"),
                GatewayFake::ok(QJsonObject{{QStringLiteral("token"), QStringLiteral("t-1")},
                                            {QStringLiteral("user"), QJsonObject{{QStringLiteral("username"), QStringLiteral("alice")}}}}));
    // Login without a done callback; the wait is on isLoggedIn instead.
    client->login(QStringLiteral("admin"), QStringLiteral("secret"));
    ASSERT_TRUE(vtltest::waitUntil([&] { return client->isLoggedIn(); }));
    // The user name comes from data.user.username in the answer, not from the login name.
    EXPECT_EQ(client->currentUser(), QStringLiteral("alice"));
    EXPECT_EQ(settings()->value(QStringLiteral("gateway.username")).toString(), QStringLiteral("alice"));
    EXPECT_EQ(keptToken(), QStringLiteral("t-1"));
    // Only the login went out, and it had no Authorization header.
    const QList<QJsonObject> requests = fake.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(requests[0]["headers"].toObject().contains(QStringLiteral("Authorization")));
    const QJsonObject body = QJsonDocument::fromJson(requests[0]["body"].toString().toUtf8()).object();
    EXPECT_EQ(body, (QJsonObject{{"username", "admin"}, {"password", "secret"}}));
    // No request line for the login, and never the password or token.
    EXPECT_EQ(mark.messages(), QStringList{QStringLiteral("登录成功：alice")});

    // Destroying the client and building a new one from the same store and settings file stands in
    // for a restart.
    client.reset();
    LogProbe restartMark(QStringLiteral("网关"));
    auto restarted = makeClient();
    EXPECT_TRUE(restarted->isLoggedIn());
    EXPECT_EQ(restarted->currentUser(), QStringLiteral("alice"));
    EXPECT_TRUE(restartMark.messages().contains(QStringLiteral("已恢复上次的登录令牌")));

    // Logout removes the stored user name and the keyring token, so a later client starts logged
    // out.
    restarted->logout();
    EXPECT_FALSE(restarted->isLoggedIn());
    EXPECT_FALSE(restarted->currentUser().has_value());
    EXPECT_FALSE(settings()->contains(QStringLiteral("gateway.username")));
    EXPECT_FALSE(keptToken().has_value());
    EXPECT_TRUE(restartMark.messages().contains(QStringLiteral("已登出")));
    EXPECT_FALSE(makeClient()->isLoggedIn());
}

TEST_F(GatewayClientTest, RestoredSessionWithoutNameAndTheOldSettingsToken)
{
    // A token in the keyring with no user name in the settings still restores a session, and the
    // user falls back to "admin".
    keepToken(QStringLiteral("kept"));
    auto kept = makeClient();
    EXPECT_TRUE(kept->isLoggedIn());
    EXPECT_EQ(kept->currentUser(), QStringLiteral("admin"));
    kept->logout();

    // An old token under gateway.jwt in the settings is moved into the keyring and removed from
    // the file.
    settings()->setValue(QStringLiteral("gateway.jwt"), QStringLiteral("from-settings"));
    settings()->sync();
    LogProbe log(QStringLiteral("网关"));
    auto moved = makeClient();
    EXPECT_TRUE(moved->isLoggedIn());
    // The removal is awaited because it follows the asynchronous keyring write.
    EXPECT_TRUE(vtltest::waitUntil([&] { return !settings()->contains(QStringLiteral("gateway.jwt")); }));
    EXPECT_EQ(keptToken(), QStringLiteral("from-settings"));
    EXPECT_TRUE(log.contains(QStringLiteral("旧版本保存在设置文件中的登录令牌已移入钥匙环")));
    moved->logout();

    // An empty old token starts no session, and the key is still removed.
    settings()->setValue(QStringLiteral("gateway.jwt"), QString());
    settings()->sync();
    auto empty = makeClient();
    EXPECT_FALSE(empty->isLoggedIn());
    EXPECT_FALSE(settings()->contains(QStringLiteral("gateway.jwt")));
}

// Without a keyring the old token stays in the settings file, byte for byte, and the log
// says so; the session still starts with it.
TEST_F(GatewayClientTest, OldSettingsTokenStaysWhereItWasWithoutAKeyring)
{
    // The swap happens before makeClient, so this client reads from an unavailable store.
    auto unavailable = std::make_shared<FakeCredentialStore>();
    unavailable->available = false;
    tokens = unavailable;
    vtltest::writeFile(settingsFile(), "[General]\ngateway.jwt=old-token\ngateway.username=alice\n");
    const QByteArray before = vtltest::readFile(settingsFile());
    LogProbe log(QStringLiteral("网关"));
    auto client = makeClient();
    EXPECT_TRUE(client->isLoggedIn());
    EXPECT_EQ(client->currentUser(), QStringLiteral("alice"));
    EXPECT_TRUE(vtltest::waitUntil(
        [&] { return log.contains(QStringLiteral("钥匙环不可用，旧版本保存的登录令牌仍留在设置文件中")); }));
    // With no keyring the settings file is left byte for byte.
    EXPECT_EQ(vtltest::readFile(settingsFile()), before);
}

// The old token's removal refused by a full disk is tried again until it lands, whether
// the keyring took the old token or held a session already; the token never moves back.
TEST_F(GatewayClientTest, AnOldTokenRemovalThatFailedOnAFullDiskLandsWhenSpaceIsBack)
{
    struct Case {
        const char* name;
        std::optional<QString> kept;  // in the keyring before the start
    };
    // With the keyring empty, the old token moves into it; with a session already kept, the
    // keyring keeps "kept" and the old token is only deleted from the settings.
    const Case cases[] = {{"moved to the keyring", std::nullopt}, {"keyring held a session", QStringLiteral("kept")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake store per case, so the second case does not see the token the first case
        // moved.
        tokens = std::make_shared<FakeCredentialStore>();
        if (c.kept)
            keepToken(*c.kept);
        vtltest::SmallDisk disk;
        ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
        const QString file = disk.path() + QStringLiteral("/settings.ini");
        vtltest::writeFile(file, "[General]\ngateway.jwt=old-token\ngateway.username=alice\n");
        std::unique_ptr<GatewayClient> client;
        const auto start = [&] {
            client = std::make_unique<GatewayClient>(GatewayClient::Options{fake.base(), tokens, file, 1.0, 50});
        };
        // Only the user name line is left in the file once the retried removal lands.
        vtltest::expectSettingsWriteLandsWhenSpaceIsBack(disk, file, QStringLiteral("网关"), start,
                                                         QStringLiteral("旧登录令牌的删除已重新写入设置文件"),
                                                         "[General]\ngateway.username=alice\n");
        EXPECT_EQ(keptToken(), c.kept.value_or(QStringLiteral("old-token")));
    }
}

// On a full disk the user name a login or logout leaves in the settings waits in memory;
// once space is back the retry timer writes the name the session has then, and says so.
TEST_F(GatewayClientTest, AUserNameWriteThatFailedOnAFullDiskLandsWhenSpaceIsBack)
{
    vtltest::SmallDisk disk;
    ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
    const QString file = disk.path() + QStringLiteral("/settings.ini");
    vtltest::writeFile(file, "[General]\ngateway.username=old\n");
    // The settings file lives on the small disk the helper fills and frees.
    GatewayClient client({fake.base(), tokens, file, 1.0, 50});
    ASSERT_TRUE(vtltest::waitUntil([&] { return !client.isRestoring(); }));

    struct Step {
        const char* name;
        std::function<void()> act;
        QByteArray landed;
    };
    // Login writes the login name "admin"; logout leaves the file empty.
    const Step steps[] = {
        {"login", [&] { loginAs(client, QStringLiteral("t-1")); }, "[General]\ngateway.username=admin\n"},
        {"logout", [&] { client.logout(); }, ""},  // Qt writes nothing for an empty file
    };
    // Both steps run against the same disk and client, one after the other.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        vtltest::expectSettingsWriteLandsWhenSpaceIsBack(disk, file, QStringLiteral("网关"), step.act,
                                                         QStringLiteral("网关用户名已重新写入设置文件"), step.landed);
    }
}

TEST_F(GatewayClientTest, LoginOutcomes)
{
    struct Case {
        const char* name;
        QJsonObject rule;
        std::optional<QString> error;  // none: logged in
        QString user = {};
    };
    // An empty token and a missing data give the same no-token text, while a data object without
    // the token field gives the missing-field text. A user object with no username falls back to
    // the login name "bob", and a 401 gives the wrong-password text.
    const Case cases[] = {
        {"empty token", GatewayFake::ok(QJsonObject{{"token", ""}}), QStringLiteral("网关返回的数据看不懂：响应里没有 token")},
        {"no data", {{"json", QJsonObject{{"code", 0}}}}, QStringLiteral("网关返回的数据看不懂：响应里没有 token")},
        {"no token", GatewayFake::ok(QJsonObject{{"user", QJsonObject{}}}), QStringLiteral("缺字段 token")},
        {"user without name", GatewayFake::ok(QJsonObject{{"token", "t"}, {"user", QJsonObject{{"id", 3}}}}),
         std::nullopt, QStringLiteral("bob")},
        {"refused password", {{"status", 401}, {"json", QJsonObject{{"code", 401}}}}, QStringLiteral("用户名或密码错误")},
        {"server error", {{"status", 500}, {"json", QJsonObject{{"code", 1}, {"message", "坏了"}}}},
         QStringLiteral("网关返回 500：坏了")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new client and a new log probe, so each case's lines stand alone.
        auto client = makeClient();
        fake.answer(QStringLiteral("POST /api/auth/login"), c.rule);
        LogProbe mark(QStringLiteral("网关"));
        bool done = false;
        client->login(QStringLiteral("bob"), QStringLiteral("pw"), nullptr, [&] { done = true; });
        ASSERT_TRUE(vtltest::waitUntil([&] { return done; }));
        EXPECT_EQ(client->isLoggedIn(), !c.error.has_value());
        EXPECT_EQ(client->authError(), c.error);
        const QStringList lines = mark.messages();
        if (c.error) {
            // A failed login logs exactly one line: the prefix followed by the error text.
            EXPECT_EQ(lines, QStringList{QStringLiteral("登录失败：") + *c.error});
        } else {
            EXPECT_EQ(client->currentUser(), c.user);
            // Logging out clears the token in the fixture's shared store; without it, the next
            // case's client would restore this session.
            client->logout();
        }
    }
    // Nothing listening.
    const vtltest::RefusingTcpPort refusing;
    // Four options, like the full-disk tests but without their fifth value.
    GatewayClient::Options options{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(refusing.port())), tokens,
                                   settingsFile(), 1.0};
    GatewayClient closed(options);
    bool done = false;
    closed.login(QStringLiteral("a"), QStringLiteral("b"), nullptr, [&] { done = true; });
    ASSERT_TRUE(vtltest::waitUntil([&] { return done; }));
    // A refused connection gives the not-listening text as the login error.
    EXPECT_EQ(closed.authError(), QStringLiteral("网关没在监听（确认容器/进程已启动）"));
}

TEST_F(GatewayClientTest, RequestsCarryTheBearerOnlyWithATokenAndLogMaskedLines)
{
    LogProbe all(QStringLiteral("网关"));
    auto client = makeClient();
    // The first fetch happens before login, so the fake sees a request without a token.
    fake.setRoutes({{"GET /api/cameras", QJsonArray{GatewayFake::ok(QJsonArray{})}}});
    ASSERT_TRUE(cameras(*client).ok());
    loginAs(*client, QStringLiteral("t-9"));
    fake.setRoutes({{"GET /api/cameras", QJsonArray{GatewayFake::ok(QJsonArray{})}}});
    // Clearing the fake's log leaves only the request made with the token.
    fake.clearRequests();
    LogProbe mark(QStringLiteral("网关"));
    ASSERT_TRUE(cameras(*client).ok());
    const QList<QJsonObject> requests = fake.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0]["headers"].toObject()["Authorization"].toString(), QStringLiteral("Bearer t-9"));
    const QStringList lines = mark.messages();
    // With a token, the gateway log shows only the method and the full URL.
    EXPECT_EQ(lines, QStringList{QStringLiteral("GET ") + fake.base(QStringLiteral("/api/cameras")).toString()});
    // The probe made before the client existed sees every gateway line; none of them contains the
    // token.
    for (const QString& line : all.messages())
        EXPECT_FALSE(line.contains(QStringLiteral("t-9")));
}

TEST_F(GatewayClientTest, A401EndsTheSessionButNotALoginMadeSince)
{
    auto client = makeClient();
    loginAs(*client, QStringLiteral("first"));
    // The report hangs on to "first" until the user has logged in again.
    const QTemporaryDir gates;
    const QString relogin = gates.filePath(QStringLiteral("relogged"));
    fake.setRoutes({{"POST /api/auth/login", QJsonArray{GatewayFake::ok(QJsonObject{{"token", "second"}})}},
                    {"POST /api/ai/report", QJsonArray{QJsonObject{{"status", 401}, {"wait_for", relogin}, {"json", QJsonObject{{"code", 401}}}}}},
                    {"GET /api/cameras", QJsonArray{QJsonObject{{"status", 401}, {"json", QJsonObject{{"code", 401}}}}}}});
    std::optional<GatewayResult<AIReport>> report;
    client->fetchReport(std::nullopt, QStringLiteral("2026-10-12"), false, nullptr, [&](auto r) { report = std::move(r); });
    // Waiting until the fake has the report request makes sure it went out with the first token.
    ASSERT_TRUE(vtltest::waitUntil([&] { return fake.requests().size() >= 1; }));
    bool relogged = false;
    client->login(QStringLiteral("admin"), QStringLiteral("pw"), nullptr, [&] { relogged = true; });
    ASSERT_TRUE(vtltest::waitUntil([&] { return relogged; }));
    LogProbe mark(QStringLiteral("网关"));
    // Opening the gate delivers the 401 meant for "first". The request still fails as
    // unauthorized, but the session, the stored "second" token and the log stay as they were.
    vtltest::writeFile(relogin, {});
    const GatewayResult<AIReport> stale = wait(report);
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.error(), GatewayError::unauthorized());
    EXPECT_TRUE(client->isLoggedIn());
    EXPECT_EQ(keptToken(), QStringLiteral("second"));
    EXPECT_FALSE(mark.messages().contains(QStringLiteral("令牌已失效，已退回登录态")));

    // A 401 to the token held now ends the login; the user name stays.
    const GatewayResult<GatewayClient::CameraList> ended = cameras(*client);
    EXPECT_EQ(ended.errorText(), QStringLiteral("登录已过期，请重新登录网关"));
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_EQ(client->currentUser(), QStringLiteral("admin"));
    EXPECT_FALSE(keptToken().has_value());
    EXPECT_TRUE(mark.messages().contains(QStringLiteral("令牌已失效，已退回登录态")));
}

TEST_F(GatewayClientTest, RedirectsStayWithinTheOrigin)
{
    GatewayFake other;
    ASSERT_TRUE(other.ok());
    auto client = makeClient();
    loginAs(*client, QStringLiteral("tok"));
    // The cameras redirect goes to a second fake on another port, so to another origin. The events
    // redirect stays on the same origin and is followed.
    fake.setRoutes({{"GET /api/cameras", QJsonArray{QJsonObject{{"redirect", other.base(QStringLiteral("/api/cameras")).toString()}}}},
                    {"GET /api/events", QJsonArray{QJsonObject{{"redirect", "/api/moved"}}}},
                    {"GET /api/moved", QJsonArray{GatewayFake::ok(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", 4}}}}})}}});
    const GatewayResult<GatewayClient::CameraList> away = cameras(*client);
    // The cross-origin redirect is not followed: the result is the 302 text, and the other fake
    // gets no request.
    EXPECT_EQ(away.errorText(), QStringLiteral("网关返回 302"));
    EXPECT_TRUE(other.requests().isEmpty());

    std::optional<GatewayResult<std::optional<qint64>>> probe;
    client->probeNewestEventID(QStringLiteral("2026-10-12"), nullptr, [&](auto r) { probe = std::move(r); });
    const auto moved = wait(probe);
    ASSERT_TRUE(moved.ok()) << moved.errorText().toStdString();
    // The followed redirect's page gives the newest id, 4.
    EXPECT_EQ(moved.value(), 4);
}

// A gateway that redirects every request to itself (a proxy misconfigured so): each
// exchange fails with too many redirects in the unreachable text while the window keeps
// turning, and the first request after the gateway is mended answers.
TEST_F(GatewayClientTest, ARedirectLoopFailsAndTheMendedGatewayAnswers)
{
    auto client = makeClient();
    loginAs(*client, QStringLiteral("tok"));
    // The watchdog's callback does nothing; only caughtBlock is read at the end.
    const GuiWatchdog watchdog([] {});
    fake.setRoutes({{"GET /api/cameras", QJsonArray{QJsonObject{{"redirect", "/api/cameras"}}}}});
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(cameras(*client).errorText(),
                  QStringLiteral("连不上网关：") + QCoreApplication::translate("QHttp", "Too many redirects"))
            << round;
    }
    fake.answer(QStringLiteral("GET /api/cameras"), GatewayFake::ok(QJsonArray{QJsonObject{{"id", 4}}}));
    const GatewayResult<GatewayClient::CameraList> mended = cameras(*client);
    EXPECT_TRUE(mended.ok()) << mended.errorText().toStdString();
    // Each looping round reaches the fake 51 times: the first request and 50 redirects, Qt's
    // default redirect limit, before the too-many-redirects error. Three rounds and the one mended
    // request give 3 * 51 + 1.
    EXPECT_EQ(fake.requestsFor(QStringLiteral("/api/cameras")), 3 * 51 + 1);
    EXPECT_FALSE(watchdog.caughtBlock());
}

TEST_F(GatewayClientTest, ARequestMadeWhileTheKeyringIsReadCarriesTheRestoredToken)
{
    keepToken(QStringLiteral("restored"));
    fake.answer(QStringLiteral("GET /api/cameras"), GatewayFake::ok(QJsonArray{}));
    // Built without waiting, so the keyring read is still under way when the fetch below is made.
    GatewayClient client({fake.base(), tokens, settingsFile(), 1.0});
    EXPECT_TRUE(client.isRestoring());
    std::optional<GatewayResult<GatewayClient::CameraList>> slot;
    client.fetchCameras(nullptr, [&](auto r) { slot = std::move(r); });
    ASSERT_TRUE(wait(slot).ok());
    ASSERT_EQ(fake.requests().size(), 1);
    // The fetch made while restoring reaches the fake once and carries the restored token.
    EXPECT_EQ(fake.requests()[0]["headers"].toObject()["Authorization"].toString(), QStringLiteral("Bearer restored"));
}

TEST_F(GatewayClientTest, ErrorTexts)
{
    auto client = makeClient();
    // Only the answers that never come meet the deadline; the others keep the full one, so
    // their verdicts do not hang on the machine's speed.
    auto impatient = makeClient(std::nullopt, 0.05);  // 20 s becomes 1 s
    QByteArray html = "<html>\n<head></head>\n<body>";
    // Padding to 286 bytes plus the 14-byte closing tags makes the 300-byte body in the expected
    // text.
    while (html.size() < 286)
        html += 'x';
    html += "</body></html>";
    // The error text shows at most the first 120 bytes, with newlines written as \n.
    const QString htmlHead = QString::fromUtf8(html.left(120)).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    const QString corrupt = QStringLiteral("字节不是合法 JSON（多半传输层截断/压缩/HTML 错误页）");
    // 119 spaces plus a 3-byte UTF-8 character make 122 bytes. The first 120 bytes cut that
    // character, so the head is shown as space-separated hex, while the last 40 bytes still decode
    // as text.
    const QByteArray cut = QByteArray(119, ' ') + QStringLiteral("中").toUtf8();
    struct Case {
        const char* name;
        QJsonObject rule;
        std::optional<QString> error;
    };
    // A body of up to 120 bytes shows only a head and an empty tail; at 121 bytes, the last 40
    // bytes appear as the tail. A 2xx with a non-zero code is still a success, and a 500's message
    // is used only when it is text.
    const Case cases[] = {
        {"hang", {{"hang", true}}, QStringLiteral("连不上网关：请求超时")},
        {"trickle", {{"trickle", true}}, QStringLiteral("连不上网关：请求超时")},
        {"500 with text", {{"status", 500}, {"json", QJsonObject{{"code", 1}, {"message", "磁盘满"}}}},
         QStringLiteral("网关返回 500：磁盘满")},
        {"500 with number", {{"status", 500}, {"json", QJsonObject{{"code", 1}, {"message", 7}}}},
         QStringLiteral("网关返回 500")},
        {"2xx with non-zero code", {{"status", 201}, {"json", QJsonObject{{"code", 9}, {"message", "warn"}, {"data", QJsonArray{}}}}},
         std::nullopt},
        {"no code", {{"json", QJsonObject{{"data", QJsonArray{}}}}},
         QStringLiteral("网关返回的数据看不懂：共 12 字节；缺字段 code；开头=⟨{\"data\": []}⟩；结尾=⟨⟩")},
        {"html", {{"body", QString::fromUtf8(html)}, {"content_type", "text/html"}},
         QStringLiteral("网关返回的数据看不懂：共 300 字节；") + corrupt + QStringLiteral("；开头=⟨") + htmlHead +
             QStringLiteral("⟩；结尾=⟨") + QString::fromUtf8(html.right(40)) + QStringLiteral("⟩")},
        {"120 bytes", {{"body", QString(120, 'a')}},
         QStringLiteral("网关返回的数据看不懂：共 120 字节；") + corrupt + QStringLiteral("；开头=⟨") + QString(120, 'a') +
             QStringLiteral("⟩；结尾=⟨⟩")},
        {"121 bytes", {{"body", QString(121, 'a')}},
         QStringLiteral("网关返回的数据看不懂：共 121 字节；") + corrupt + QStringLiteral("；开头=⟨") + QString(120, 'a') +
             QStringLiteral("⟩；结尾=⟨") + QString(40, 'a') + QStringLiteral("⟩")},
        {"cut character", {{"body_hex", QString::fromLatin1(cut.toHex())}},
         QStringLiteral("网关返回的数据看不懂：共 122 字节；") + corrupt + QStringLiteral("；开头=⟨") +
             QString::fromLatin1(cut.left(120).toHex(' ')) + QStringLiteral("⟩；结尾=⟨") +
             QString::fromUtf8(cut.right(40)) + QStringLiteral("⟩")},
        {"cut short", {{"cut", true}, {"json", GatewayFake::envelope(QJsonArray{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}})}},
         std::nullopt /* checked by prefix below */},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.answer(QStringLiteral("GET /api/cameras"), c.rule);
        // Only the answers that never arrive go to the impatient client, so the other verdicts
        // keep the full deadline.
        const bool neverAnswered = c.rule.contains(QStringLiteral("hang")) || c.rule.contains(QStringLiteral("trickle"));
        const GatewayResult<GatewayClient::CameraList> result = cameras(neverAnswered ? *impatient : *client);
        // A body cut short is checked only by its prefix, since the text depends on where the cut
        // fell.
        if (QByteArray(c.name) == "cut short") {
            EXPECT_TRUE(result.errorText().startsWith(QStringLiteral("网关返回的数据看不懂：")))
                << result.errorText().toStdString();
            continue;
        }
        EXPECT_EQ(result.ok(), !c.error.has_value());
        if (c.error) {
            EXPECT_EQ(result.errorText(), *c.error);
        }
    }
    const vtltest::RefusingTcpPort refusing;
    GatewayClient closed({QUrl(QStringLiteral("http://127.0.0.1:%1").arg(refusing.port())), tokens,
                          settingsFile(), 1.0});
    EXPECT_EQ(cameras(closed).errorText(), QStringLiteral("连不上网关：网关没在监听（确认容器/进程已启动）"));
}

// A body in chunks without end stops at the size limit well before the deadline, and the
// connection closes there: the gateway gets little more than the limit through, however long
// it keeps sending. Gateway requests go out with a body, which Qt starts a turn later, and a
// redirect starts a request anew.
TEST_F(GatewayClientTest, AnEndlessChunkedBodyStopsAtTheSizeLimit)
{
    auto client = makeClient();
    const QString endless = QStringLiteral("/api/endless");
    const struct {
        const char* name;
        QJsonObject rule;
    } cases[] = {
        {"chunked", {{"endless_chunked", true}}},
        {"redirected to it", {{"redirect", fake.base(endless).toString()}}},
    };
    // The index is used because endlessBytesSent lists one entry per endless stream in the fake's
    // output, across both cases; case i waits for entry i.
    for (qsizetype i = 0; i < std::ssize(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        fake.setRoutes({{QStringLiteral("GET /api/cameras"), QJsonArray{cases[i].rule}},
                        {QStringLiteral("GET ") + endless, QJsonArray{QJsonObject{{"endless_chunked", true}}}}});
        // The size limit ends the request with the 8 MB text.
        EXPECT_EQ(cameras(*client).errorText(), QStringLiteral("连不上网关：响应超过 8 MB 上限"));
        ASSERT_TRUE(vtltest::waitUntil([&] { return vtltest::endlessBytesSent(fake.output()).size() > i; },
                                       std::chrono::seconds(60)))
            << "the connection stayed open";
        // The fake sent less than the limit plus what can be in flight, so the connection was
        // closed at the limit and not drained.
        EXPECT_LT(vtltest::endlessBytesSent(fake.output()).at(i),
                  GatewayTransport::kMaxBodyBytes + vtltest::inFlightBytesBound());
    }
}

TEST_F(GatewayClientTest, ReportAndSearchBodies)
{
    auto client = makeClient();
    fake.setRoutes({{"POST /api/ai/report",
                     QJsonArray{GatewayFake::ok(QJsonObject{{"headline", "今天"}, {"events", QJsonArray{QJsonObject{{"id", 2}}}}})}},
                    {"POST /api/search", QJsonArray{QJsonObject{{"json", QJsonObject{{"code", 0}, {"data", QJsonValue::Null}}}}}}});
    std::optional<GatewayResult<AIReport>> all;
    client->fetchReport(std::nullopt, QStringLiteral("2026-10-12"), false, nullptr, [&](auto r) { all = std::move(r); });
    const auto allResult = wait(all);
    ASSERT_TRUE(allResult.ok());
    EXPECT_EQ(allResult.value().headline, QStringLiteral("今天"));
    std::optional<GatewayResult<AIReport>> some;
    client->fetchReport(QList<qint64>{3, 5}, QStringLiteral("2026-10-12"), true, nullptr, [&](auto r) { some = std::move(r); });
    // Only this request's body is checked below, not its result.
    wait(some);
    std::optional<GatewayResult<SearchOutcome>> search;
    client->search(QStringLiteral("谁来过"), nullptr, [&](auto r) { search = std::move(r); });
    // A search answer with a null data is an error, not an empty result.
    EXPECT_EQ(wait(search).errorText(), QStringLiteral("网关返回的数据看不懂：检索响应里没有 data"));

    const QList<QJsonObject> requests = fake.requests();
    ASSERT_EQ(requests.size(), 3);
    const auto body = [&](int i) { return QJsonDocument::fromJson(requests[i]["body"].toString().toUtf8()).object(); };
    // With no camera list, the body carries no cameraIds; with a list, the ids appear next to the
    // refresh flag.
    EXPECT_EQ(body(0), (QJsonObject{{"date", "2026-10-12"}, {"refresh", false}}));
    EXPECT_EQ(body(1), (QJsonObject{{"date", "2026-10-12"}, {"refresh", true}, {"cameraIds", QJsonArray{3, 5}}}));
    EXPECT_EQ(body(2), (QJsonObject{{"query", "谁来过"}}));
    EXPECT_EQ(requests[0]["headers"].toObject()["Content-Type"].toString(), QStringLiteral("application/json"));

    fake.answer(QStringLiteral("POST /api/ai/report"), {{"json", QJsonObject{{"code", 0}, {"data", QJsonValue::Null}}}});
    std::optional<GatewayResult<AIReport>> none;
    client->fetchReport(std::nullopt, QStringLiteral("2026-10-12"), false, nullptr, [&](auto r) { none = std::move(r); });
    // A report answer with a null data gives its own no-data text.
    EXPECT_EQ(wait(none).errorText(), QStringLiteral("网关返回的数据看不懂：简报响应里没有 data"));
}

TEST_F(GatewayClientTest, EventQueriesAndTheCameraFilter)
{
    auto client = makeClient();
    QJsonArray items;
    // The items get ids 10 to 13 on cameras 1, 2, 2 and 3.
    for (int camera : {1, 2, 2, 3})
        items.append(QJsonObject{{"id", 10 + items.size()}, {"cameraId", camera}});
    fake.answer(QStringLiteral("GET /api/events"), GatewayFake::ok(QJsonObject{{"items", items}, {"total", 4}}));
    const auto fetch = [&](std::optional<QList<qint64>> ids, const QString& day) {
        std::optional<GatewayResult<QList<AIEvent>>> slot;
        client->fetchEvents(ids, day, nullptr, [&](auto r) { slot = std::move(r); });
        return wait(slot);
    };
    // The query sent carries no camera filter, so picking camera 2's items 11 and 12 is done by
    // the client.
    const auto two = fetch(QList<qint64>{2}, QStringLiteral("2026-10-12"));
    ASSERT_TRUE(two.ok());
    ASSERT_EQ(two.value().size(), 2);
    EXPECT_EQ(two.value()[0].id, 11);
    EXPECT_EQ(two.value()[1].id, 12);
    // No list and an empty list both mean no filter: all four items.
    EXPECT_EQ(fetch(std::nullopt, QStringLiteral("2026-10-12")).value().size(), 4);
    EXPECT_EQ(fetch(QList<qint64>{}, QStringLiteral("2026-10-12")).value().size(), 4);
    // A text that is not a date is answered with today's bounds, checked through the fourth
    // request.
    fetch(std::nullopt, QStringLiteral("不是日期"));

    const QList<QJsonObject> requests = fake.requests();
    ASSERT_EQ(requests.size(), 4);
    // For 2026-10-12 the bounds are 2026-10-11T16:00:00Z to 2026-10-12T16:00:00Z, eight hours
    // before the UTC midnights, with a page size of 300.
    EXPECT_EQ(requests[0]["query"].toString(),
              QStringLiteral("pageSize=300&startTime=2026-10-11T16:00:00Z&endTime=2026-10-12T16:00:00Z"));
    const AnalysisRefresh::DayBounds today = AnalysisRefresh::dayBounds(QDateTime::currentDateTimeUtc());
    EXPECT_EQ(requests[3]["query"].toString(), QStringLiteral("pageSize=300&startTime=%1&endTime=%2")
                                                    .arg(AnalysisRefresh::rfc3339(today.start), AnalysisRefresh::rfc3339(today.end)));

    const auto probe = [&](const QJsonObject& rule) {
        fake.answer(QStringLiteral("GET /api/events"), rule);
        std::optional<GatewayResult<std::optional<qint64>>> slot;
        client->probeNewestEventID(QStringLiteral("2026-10-12"), nullptr, [&](auto r) { slot = std::move(r); });
        return wait(slot);
    };
    // The probe's answer is the first item's id, 10, and not the largest one.
    EXPECT_EQ(probe(GatewayFake::ok(QJsonObject{{"items", items}})).value(), 10);
    EXPECT_FALSE(probe(GatewayFake::ok(QJsonObject{{"items", QJsonArray{}}})).value().has_value());
    // An empty page and a missing data are both success with no id.
    EXPECT_FALSE(probe({{"json", QJsonObject{{"code", 0}}}}).value().has_value());
    // The probe asks for a page of one.
    EXPECT_TRUE(fake.requests().last()["query"].toString().startsWith(QStringLiteral("pageSize=1&")));
    // A text id fails the whole page.
    const auto bad = probe(GatewayFake::ok(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "1"}}}}}));
    // One id of the wrong type fails the whole answer, and the error names the field's path.
    EXPECT_TRUE(bad.errorText().contains(QStringLiteral("字段类型不符 data.items.Index 0.id")));
}

TEST_F(GatewayClientTest, CameraListDefaults)
{
    auto client = makeClient();
    fake.answer(QStringLiteral("GET /api/cameras"),
                GatewayFake::ok(QJsonArray{QJsonObject{{"id", 3}}, QJsonObject{{"name", "门口"}, {"status", "online"}}}));
    const auto list = cameras(*client);
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list.value().data->size(), 2);
    // A missing name gets the default name, and a missing id becomes 0.
    EXPECT_EQ(list.value().data->at(0).name, QStringLiteral("未知设备"));
    EXPECT_EQ(list.value().data->at(1).id, 0);
    fake.answer(QStringLiteral("GET /api/cameras"), GatewayFake::ok(QJsonArray{QJsonObject{{"id", "3"}}}));
    // An id given as text fails the list.
    EXPECT_TRUE(cameras(*client).errorText().startsWith(QStringLiteral("网关返回的数据看不懂：")));
}

}  // namespace
