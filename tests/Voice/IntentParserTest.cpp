// The intent client against the loopback fake of the voice backend: the exact request,
// answers of every status, bodies that are not an object, a hang, and the address rule.
#include "../Backend/GatewayFake.h"

#include "Voice/IntentParser.h"
#include "Voice/WakeWordDetector.h"
#include "VoiceFakes.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace voicetest;

namespace {

// The called flag separates a completion that delivered no intent from one that never ran.
struct Outcome {
    bool called = false;
    std::optional<Intent> intent;
};

// The outcome is shared with the completion, so a completion arriving after the 30 s wait has
// given up writes into live memory. A timed-out ask returns called == false.
Outcome ask(const IntentParser& parser, const QString& text)
{
    auto outcome = std::make_shared<Outcome>();
    parser.parse(text, [outcome](std::optional<Intent> intent) {
        EXPECT_FALSE(outcome->called) << "the completion runs once";
        outcome->called = true;
        outcome->intent = std::move(intent);
    });
    vtltest::waitUntil([&] { return outcome->called; }, std::chrono::seconds(30));
    return *outcome;
}

// The arguments follow the field order of Intent: action, target, plate, person, reply. Each one
// left out is empty.
Intent intent(Intent::Action action, std::optional<QString> target = {}, std::optional<QString> plate = {},
              std::optional<QString> person = {}, QString reply = {})
{
    return Intent{action, std::move(target), std::move(plate), std::move(person), std::move(reply)};
}

}  // namespace

// Rows of this table show that action names are case-sensitive. SHOW_CAMERA becomes Unknown but
// keeps its target. A field of any non-string JSON type is dropped, not converted. Unknown keys
// are ignored. The person comes from person_desc.
TEST(IntentParserTest, DecodesEachFieldOnlyFromJsonStrings)
{
    using A = Intent::Action;
    const struct {
        const char* body;
        Intent expected;
    } cases[] = {
        {R"({"action":"show_camera","target":"客厅","reply":"好"})", intent(A::ShowCamera, QStringLiteral("客厅"), {}, {}, QStringLiteral("好"))},
        {R"({"action":"show_camera"})", intent(A::ShowCamera)},
        {R"({"action":"find_plate","plate":"沪A12345"})", intent(A::FindPlate, {}, QStringLiteral("沪A12345"))},
        {R"({"action":"find_person","person_desc":"红衣服"})", intent(A::FindPerson, {}, {}, QStringLiteral("红衣服"))},
        {R"({"action":"arm"})", intent(A::Arm)},
        {R"({"action":"disarm","extra":[1,2]})", intent(A::Disarm)},
        {R"({"action":"SHOW_CAMERA","target":"客厅"})", intent(A::Unknown, QStringLiteral("客厅"))},
        {R"({"action":7})", intent(A::Unknown)},
        {R"({"action":"arm","target":3,"plate":null,"person_desc":{},"reply":["x"]})", intent(A::Arm)},
        {R"({})", intent(A::Unknown)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IntentParser::readAnswer(c.body), c.expected) << c.body;
    }
    // These bodies yield nothing rather than an Unknown intent: an array (even one wrapping a
    // valid object), bare scalars, an empty body, and JSON that does not parse or is cut short.
    for (const char* notAnObject : {"[]", "[{\"action\":\"arm\"}]", "\"arm\"", "3", "", "not json", "{\"action\":"})
        EXPECT_EQ(IntentParser::readAnswer(notAnObject), std::nullopt) << notAnObject;
}

// The two search actions turn a missing plate or person into an empty string, while showCamera
// keeps the target optional. Arm and Unknown drop any target.
TEST(IntentParserTest, ConvertsIntentsToActions)
{
    using A = Intent::Action;
    EXPECT_EQ(WakeWordDetector::convert(intent(A::ShowCamera, QStringLiteral("客厅"))), WakeAction::showCamera(QStringLiteral("客厅")));
    EXPECT_EQ(WakeWordDetector::convert(intent(A::ShowCamera)), WakeAction::showCamera(std::nullopt));
    EXPECT_EQ(WakeWordDetector::convert(intent(A::FindPlate)), WakeAction::findPlate(QString()));
    EXPECT_EQ(WakeWordDetector::convert(intent(A::FindPlate, {}, QStringLiteral("沪A1"))), WakeAction::findPlate(QStringLiteral("沪A1")));
    EXPECT_EQ(WakeWordDetector::convert(intent(A::FindPerson)), WakeAction::findPerson(QString()));
    EXPECT_EQ(WakeWordDetector::convert(intent(A::Arm, QStringLiteral("x"))), WakeAction::arm());
    EXPECT_EQ(WakeWordDetector::convert(intent(A::Disarm)), WakeAction::disarm());
    EXPECT_EQ(WakeWordDetector::convert(intent(A::Unknown, QStringLiteral("客厅"))), WakeAction::unknown());
}

// The base is joined to "/intent" as plain text. A trailing slash gives a double slash, and an
// empty base gives a bare path.
TEST(IntentParserTest, AddressIsTheBasePlusIntentAsText)
{
    EXPECT_EQ(IntentParser::addressFor(std::nullopt), QStringLiteral("http://127.0.0.1:9091/intent"));
    EXPECT_EQ(IntentParser::addressFor(QStringLiteral("http://h:1/")), QStringLiteral("http://h:1//intent"));
    EXPECT_EQ(IntentParser::addressFor(QString()), QStringLiteral("/intent"));
}

// The fake serves the scripted answers in order, one per request, so each ask below consumes the
// next one. The 500 with "{}" gives an Unknown intent, not nothing, and the 404 with an object
// gives Arm.
TEST(IntentParserTest, SendsTheTextAsCompactJsonAndReadsAnswersOfAnyStatus)
{
    IntentBackend backend;
    ASSERT_TRUE(backend.start({answer(200, R"({"action":"show_camera","target":"客厅"})"),
                               answer(200, R"({"action":"find_plate"})"), answer(500, "{}"),
                               answer(404, R"({"action":"arm"})"), answer(500, "Internal Server Error"),
                               answer(200, R"([{"action":"arm"}])"), answer(200, "")}));
    const IntentParser parser(backend.address());

    EXPECT_EQ(ask(parser, QStringLiteral("显示客厅")).intent, intent(Intent::Action::ShowCamera, QStringLiteral("客厅")));
    // The fake records each request as an object with its path, content type and body.
    const QList<QJsonObject> sent = backend.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0][QStringLiteral("path")].toString(), QStringLiteral("/intent"));
    EXPECT_EQ(sent[0][QStringLiteral("content_type")].toString(), QStringLiteral("application/json"));
    // The body has no spaces and the Chinese text is left unescaped.
    EXPECT_EQ(sent[0][QStringLiteral("body")].toString(), QStringLiteral(R"({"text":"显示客厅"})"));

    // Dereferences without a check, because the second scripted answer is a JSON object.
    EXPECT_EQ(WakeWordDetector::convert(*ask(parser, QStringLiteral("查车牌")).intent), WakeAction::findPlate(QString()));
    EXPECT_EQ(ask(parser, QStringLiteral("a")).intent, intent(Intent::Action::Unknown));
    EXPECT_EQ(ask(parser, QStringLiteral("b")).intent, intent(Intent::Action::Arm));
    // These texts are only labels. The nothing comes from the remaining three scripted answers: a
    // non-JSON 500, an array, and an empty body.
    for (const char* text : {"not json", "array", "empty"}) {
        const Outcome outcome = ask(parser, QString::fromLatin1(text));
        EXPECT_TRUE(outcome.called);
        EXPECT_EQ(outcome.intent, std::nullopt) << text;
    }
}

// Qt names these statuses with errors of every family (content, protocol, proxy, server);
// only the status line and the body decide here.
TEST(IntentParserTest, AnErrorStatusWithAJsonObjectCountsLikeA200)
{
    const QByteArray showHall = R"({"action":"show_camera","target":"客厅"})";
    // Every status is answered twice, first with the object and then with HTML, which the loop
    // below expects in that order.
    const int statuses[] = {400, 401, 403, 404, 405, 407, 409, 418, 422, 429, 500, 501, 502, 503};
    QJsonArray script;
    for (int status : statuses)
        script << answer(status, showHall) << answer(status, "<html>error</html>");
    IntentBackend backend;
    ASSERT_TRUE(backend.start(script));
    const IntentParser parser(backend.address());
    for (int status : statuses) {
        SCOPED_TRACE(status);
        EXPECT_EQ(ask(parser, QStringLiteral("显示客厅")).intent, intent(Intent::Action::ShowCamera, QStringLiteral("客厅")));
        EXPECT_EQ(ask(parser, QStringLiteral("显示客厅")).intent, std::nullopt) << "a body that is not JSON";
    }
    // That makes two requests for each of the 14 statuses, 28 in all.
    EXPECT_EQ(backend.requests().size(), qsizetype(2 * std::size(statuses)));
}

TEST(IntentParserTest, AnAnswerCutShortGivesNothing)
{
    for (int status : {200, 400, 500}) {
        SCOPED_TRACE(status);
        // The truncate flag makes the fake cut the body off, so even a 200 is left with JSON that
        // does not parse.
        QJsonObject cut = answer(status, R"({"action":"show_camera","target":"客厅","reply":"好的"})");
        cut[QStringLiteral("truncate")] = true;
        // A fresh backend for each status keeps every script at a single answer.
        IntentBackend backend;
        ASSERT_TRUE(backend.start({cut}));
        const Outcome outcome = ask(IntentParser(backend.address()), QStringLiteral("显示客厅"));
        EXPECT_TRUE(outcome.called);
        EXPECT_EQ(outcome.intent, std::nullopt);
    }
}

TEST(IntentParserTest, GoesToPort9091WithoutBase)
{
    IntentBackend backend;
    // The fake takes the fixed port here, because the default address has no other.
    ASSERT_TRUE(backend.start({answer(200, R"({"action":"arm"})")}, 9091));
    const IntentParser parser(IntentParser::addressFor(std::nullopt));
    EXPECT_EQ(ask(parser, QStringLiteral("布防")).intent, intent(Intent::Action::Arm));
    EXPECT_EQ(backend.requests().size(), 1);
}

TEST(IntentParserTest, NothingIsSentWithoutAUsableAddress)
{
    // The three addresses are a bare path, an http URL with no host, and a non-http scheme.
    for (const QString& address : {IntentParser::addressFor(QString()), QStringLiteral("http:///intent"), QStringLiteral("ftp://127.0.0.1/intent")}) {
        bool called = false;
        // Starts as Arm, so a nullopt afterwards proves the completion overwrote it.
        std::optional<Intent> result = intent(Intent::Action::Arm);
        IntentParser(address).parse(QStringLiteral("显示客厅"), [&](std::optional<Intent> i) {
            called = true;
            result = i;
        });
        // No wait follows parse, so the completion must have run before parse returned.
        EXPECT_TRUE(called) << "at once: " << address.toStdString();
        EXPECT_EQ(result, std::nullopt);
    }
}

TEST(IntentParserTest, AHangingOrOversizedAnswerGivesNothing)
{
    IntentBackend backend;
    QJsonObject hang{{QStringLiteral("hang"), true}};
    // The body is kMaxBodyBytes plus the 12 bytes of wrapping, so it lies just past the limit.
    // Within the limit, it would read as an Unknown intent.
    const QByteArray huge = "{\"reply\":\"" + QByteArray(IntentParser::kMaxBodyBytes, 'x') + "\"}";
    ASSERT_TRUE(backend.start({hang, answer(200, huge)}));
    EXPECT_EQ(IntentParser::kTimeout, std::chrono::seconds(15));
    // The time-out is a constructor argument: the hang is cut after 2 s here, not 15 (time
    // enough for even a starved machine to have sent the request by then).
    const IntentParser parser(backend.address(), std::chrono::seconds(2));
    const Outcome hung = ask(parser, QStringLiteral("显示客厅"));
    EXPECT_TRUE(hung.called) << "the completion runs when the hang is cut";
    EXPECT_EQ(hung.intent, std::nullopt);
    // Uses the default time-out, so the nothing it gets comes from the size limit, not from a cut.
    const IntentParser patient(backend.address());
    const Outcome oversized = ask(patient, QStringLiteral("显示客厅"));
    EXPECT_TRUE(oversized.called) << "the completion runs for an answer past the limit";
    EXPECT_EQ(oversized.intent, std::nullopt);
    // The hung request is logged by a thread of the fake that no answer waits for.
    EXPECT_TRUE(vtltest::waitUntil([&] { return backend.requests().size() >= 2; }));
    EXPECT_EQ(backend.requests().size(), 2);
}

// An intent service that redirects for ever gives no intent, and the first request after
// it is mended gives one.
TEST(IntentParserTest, ARedirectLoopGivesNothingAndTheMendedServiceAnswers)
{
    backendtest::GatewayFake service;
    ASSERT_TRUE(service.ok()) << service.output().toStdString();
    // The route redirects to its own path, and GET is routed too, so the loop holds whichever
    // method the redirect is followed with.
    const QJsonArray loop{QJsonObject{{"redirect", "/intent"}}};
    service.setRoutes({{"POST /intent", loop}, {"GET /intent", loop}});
    const IntentParser parser(service.base(QStringLiteral("/intent")).toString());
    const Outcome looped = ask(parser, QStringLiteral("显示客厅"));
    EXPECT_TRUE(looped.called);
    EXPECT_EQ(looped.intent, std::nullopt);
    // That is the first request plus fifty redirects followed before the client gives up.
    EXPECT_EQ(service.requestsFor(QStringLiteral("/intent")), 51);
    // The mended route answers with a JSON object directly, and the next ask decodes it.
    service.setRoutes({{"POST /intent", QJsonArray{QJsonObject{{"json", QJsonObject{{"action", "show_camera"}, {"target", "客厅"}}}}}}});
    EXPECT_EQ(ask(parser, QStringLiteral("显示客厅")).intent, intent(Intent::Action::ShowCamera, QStringLiteral("客厅")));
}
