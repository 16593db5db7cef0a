// Spoken replies against a loopback fake of the voice backend: the request, playing the
// answer from a private file that is removed afterwards, and every failure path ending
// in the resume step.
#include "../../Backend/GatewayFake.h"

#include "Voice/WakeWordDetector.h"
#include "support/LogProbe.h"
#include "UI/Voice/SpokenReply.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using uitest::LogProbe;

namespace {

// A Python fake of the speech service answers every request with a fixed status and body, and
// appends each request it receives as one JSON line to requestLog.
struct Backend {
    QTemporaryDir dir;
    vtltest::FixtureProcess process;
    // `dir` is declared first, so it already exists when this initializer uses it.
    QString requestLog = dir.filePath(QStringLiteral("requests.jsonl"));

    bool start(int status, const QByteArray& body, const QStringList& options = {})
    {
        const QString bodyFile = dir.filePath(QStringLiteral("body.bin"));
        QFile file(bodyFile);
        // Returns false unless the whole body reaches the file. The fake reads the body from that
        // file by path.
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
            return false;
        file.close();
        // Extra options such as "--truncate" are appended after the fixed arguments.
        return process.start(QStringLiteral("/usr/bin/python3"),
                             QStringList{vtltest::fixturePath(QStringLiteral("voice_backend_fake.py")),
                                         QStringLiteral("--status"), QString::number(status),
                                         QStringLiteral("--body-file"), bodyFile, QStringLiteral("--log"), requestLog}
                                 + options);
    }
    QString base(const QString& suffix = {}) const
    {
        return QStringLiteral("http://127.0.0.1:") + process.readyInfo() + suffix;
    }
    // The log is read again on every call, so this returns everything received so far.
    QList<QJsonObject> requests() const { return vtltest::readJsonLines(requestLog); }
};

// A reply sender over a private temporary folder; `player` stands in for the speaker.
struct Replies {
    QTemporaryDir folder;
    // std::nullopt means VTL_LLM_BASE is unset.
    std::optional<QString> base;
    SpokenReply::Player player;
    double timeScale = 1.0;
    std::unique_ptr<SpokenReply> reply;

    void make()
    {
        WakeWordDetector::shared();  // made (and its start-up lines logged) before any probe
        SpokenReply::Options options;
        // Only VTL_LLM_BASE is answered; every other variable reads as unset.
        options.environment = [this](const QString& name) {
            return name == QLatin1String("VTL_LLM_BASE") ? base : std::nullopt;
        };
        options.temporaryFolder = folder.path();
        options.player = player;
        options.timeScale = timeScale;
        // The options are taken when make() runs, so base, player and timeScale must be set before
        // this call.
        reply = std::make_unique<SpokenReply>(options);
    }
    // Hidden files are counted too, so no leftover file can escape the emptiness checks.
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    // Speaks `text` and waits for its end step; returns the lines logged meanwhile.
    QStringList speak(const QString& text, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        const LogProbe probe(QStringLiteral("语音唤醒"));
        // The connection is tied to this local object and ends with it, so a later `finished`
        // cannot reach the `finished` counter after it has gone out of scope.
        const QObject listening;
        int finished = 0;
        QObject::connect(reply.get(), &SpokenReply::finished, &listening, [&] { ++finished; });
        reply->reply(text);
        // Exactly one `finished` is required; a second emission would fail the wait.
        EXPECT_TRUE(vtltest::waitUntil([&] { return finished == 1; }, limit));
        return probe.messages();
    }
};

// Renders a 0.3 s, 440 Hz sine tone to MP3 with ffmpeg inside `folder`. Returns an empty array if
// ffmpeg fails, exits non-zero, runs past 60 s, or its file cannot be read.
QByteArray shortMp3(const QString& folder)
{
    const QString path = folder + QStringLiteral("/tone.mp3");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.3",
                                            "-c:a", "libmp3lame", path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(SpokenReply, A200AnswerIsPlayedFromAPrivateFileThenTheSessionResumes)
{
    const QByteArray audio = QByteArray("ID3 fake mp3 bytes ") + QByteArray(4096, '\x5a');
    Backend backend;
    ASSERT_TRUE(backend.start(200, audio)) << backend.process.output().toStdString();
    Replies r;
    r.base = backend.base();
    QString playedPath;
    QByteArray playedBytes;
    QFile::Permissions playedPermissions;
    // The player records the file's path, contents and permissions while the file still exists,
    // then signals done 10 ms later on the reply's context.
    r.player = [&](const QString& path, QObject* context, std::function<void()> done) {
        playedPath = path;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        playedBytes = file.readAll();
        playedPermissions = QFileInfo(path).permissions();
        QTimer::singleShot(10, context, done);
    };
    r.make();
    int finished = 0;
    QObject::connect(r.reply.get(), &SpokenReply::finished, [&] { ++finished; });
    r.reply->reply(QStringLiteral("好的，已为您显示客厅"));
    ASSERT_TRUE(vtltest::waitUntil([&] { return finished == 1; }));

    EXPECT_EQ(playedBytes, audio);
    // The file name is "vtl_tts_", an uppercase UUID, then ".mp3".
    EXPECT_TRUE(QFileInfo(playedPath).fileName().contains(QRegularExpression(
        QStringLiteral("^vtl_tts_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.mp3$"))))
        << playedPath.toStdString();
    // Group and other users may neither read nor write the audio file.
    EXPECT_EQ(playedPermissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_TRUE(r.files().isEmpty()) << r.files().join(' ').toStdString();
    const QList<QJsonObject> requests = backend.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0]["path"].toString(), QStringLiteral("/tts"));
    EXPECT_EQ(requests[0]["content_type"].toString(), QStringLiteral("application/json"));
    // The text is sent unescaped inside a JSON object with a single "text" field.
    EXPECT_EQ(requests[0]["body"].toString(), QStringLiteral("{\"text\":\"好的，已为您显示客厅\"}"));
    // The shared detector picks up the answer text as its reply.
    EXPECT_TRUE(vtltest::waitUntil([] { return WakeWordDetector::shared().replyText() == QStringLiteral("好的，已为您显示客厅"); }));
}

// Every non-200 status gives the same "not 200" warning, whatever its body. A 200 with an empty
// body passes the HTTP check but fails to load as audio. Each case sends exactly one request.
TEST(SpokenReply, FailuresAreLoggedAndStillResume)
{
    struct Case {
        const char* what;
        int status;
        QByteArray body;
        QString suffix;  // appended to the base
        QStringList warnings;
        int requests;
    };
    const QList<Case> cases{
        {"500 with a body", 500, "oops", {}, {"后端 TTS 调用失败：HTTP 非 200"}, 1},
        // Qt names some statuses as errors of its own (a proxy, a content error): still only "not 200".
        {"407 from the service", 407, "auth", {}, {"后端 TTS 调用失败：HTTP 非 200"}, 1},
        {"401", 401, {}, {}, {"后端 TTS 调用失败：HTTP 非 200"}, 1},
        {"204 without a body", 204, {}, {}, {"后端 TTS 调用失败：HTTP 非 200"}, 1},
        {"200 with an empty body", 200, {}, {}, {"TTS 音频无法加载"}, 1},
        {"a base ending in a slash still reaches the service", 404, {}, "/", {"后端 TTS 调用失败：HTTP 非 200"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Backend backend;
        ASSERT_TRUE(backend.start(c.status, c.body));
        Replies r;
        r.base = backend.base(c.suffix);
        r.make();  // the real player: an empty file never reaches the speaker
        QStringList warnings = r.speak(QStringLiteral("抱歉"));
        // Removing the reply line leaves only the warnings.
        warnings.removeAll(QStringLiteral("回复：抱歉"));
        EXPECT_EQ(warnings, c.warnings);
        ASSERT_EQ(backend.requests().size(), c.requests);
        // A base ending in "/" still yields a request path that ends in "/tts".
        EXPECT_TRUE(backend.requests()[0]["path"].toString().endsWith(QStringLiteral("/tts")));
        EXPECT_TRUE(r.files().isEmpty());
    }
}

// An empty, non-HTTP or unparsable base logs only the reply line. No request is made and
// `finished` is not emitted within 100 ms.
TEST(SpokenReply, AnUnusableAddressOnlyShowsTheAnswer)
{
    for (const std::optional<QString>& base :
         {std::optional<QString>(QString()), std::optional<QString>(QStringLiteral("ftp://127.0.0.1")),
          std::optional<QString>(QStringLiteral("not a url"))}) {
        Replies r;
        r.base = base;
        r.make();
        LogProbe probe(QStringLiteral("语音唤醒"));
        int finished = 0;
    QObject::connect(r.reply.get(), &SpokenReply::finished, [&] { ++finished; });
        r.reply->reply(QStringLiteral("好的"));
        vtltest::spinFor(std::chrono::milliseconds(100));
        EXPECT_EQ(probe.messages(), QStringList{"回复：好的"});
        EXPECT_EQ(finished, 0);
    }
    // With no base configured, speechAddress falls back to the local default.
    EXPECT_EQ(SpokenReply::speechAddress(std::nullopt)->toString(), QStringLiteral("http://127.0.0.1:9091/tts"));
}

// A failure of the exchange itself: the reply line, then the transport's own error text.
static void expectTransportFailure(const QStringList& lines)
{
    // Exactly two lines are expected: the reply line, then the failure.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("后端 TTS 调用失败："))) << lines[1].toStdString();
    // The failure must carry the transport's own text, not the HTTP-status message.
    EXPECT_NE(lines[1], QStringLiteral("后端 TTS 调用失败：HTTP 非 200"));
}

TEST(SpokenReply, ARefusedConnectionIsATransportError)
{
    // The reply targets a port that refuses connections, so the exchange fails before any HTTP
    // status exists.
    const vtltest::RefusingTcpPort refusing;
    Replies r;
    r.base = QStringLiteral("http://127.0.0.1:") + QString::number(refusing.port());
    r.make();
    expectTransportFailure(r.speak(QStringLiteral("好的")));
}

TEST(SpokenReply, A200AnswerCutOffMidBodyIsATransportErrorNotPlayed)
{
    Backend backend;
    // "--truncate" makes the fake cut the 64 KiB body short, so a 200 status arrives with an
    // incomplete answer.
    ASSERT_TRUE(backend.start(200, QByteArray(64 * 1024, '\x5a'), {QStringLiteral("--truncate")}));
    Replies r;
    r.base = backend.base();
    bool played = false;
    // Any call to the player would mark the truncated audio as played.
    r.player = [&](const QString&, QObject* context, std::function<void()> done) {
        played = true;
        QTimer::singleShot(0, context, done);
    };
    r.make();
    const QStringList lines = r.speak(QStringLiteral("好的"));
    EXPECT_FALSE(played);
    expectTransportFailure(lines);
    EXPECT_TRUE(r.files().isEmpty()) << r.files().join(' ').toStdString();
}

// The real player gets a real MP3. Whether a speaker exists or not, no line may say the audio
// failed to load, and the temporary file must be gone afterwards.
TEST(SpokenReply, RealAudioPlaysOrReportsAMissingSpeakerAndResumes)
{
    Backend backend;
    const QByteArray mp3 = shortMp3(backend.dir.path());
    ASSERT_FALSE(mp3.isEmpty());
    ASSERT_TRUE(backend.start(200, mp3));
    Replies r;
    r.base = backend.base();
    r.make();
    // Decoding and real playback get a longer limit.
    const QStringList lines = r.speak(QStringLiteral("好的"), std::chrono::seconds(60));
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("无法加载"))) << line.toStdString();
    EXPECT_TRUE(r.files().isEmpty());
}

// A speech service that redirects for ever or drips its audio a byte a second: the reply
// ends with the transport's words (too many redirects, the deadline) and resumes.
TEST(SpokenReply, ARedirectLoopOrADrippingAnswerEndsAndResumes)
{
    backendtest::GatewayFake service;
    ASSERT_TRUE(service.ok()) << service.output().toStdString();
    // The loop keeps the full deadline: its verdict must not hang on how fast the hops go.
    const struct {
        const char* what;
        QJsonObject rule;
        QString failure;
        double timeScale;
    } cases[] = {
        {"redirect loop", {{"redirect", "/tts"}}, QCoreApplication::translate("QHttp", "Too many redirects"), 1.0},
        {"drip", {{"trickle", true}}, QCoreApplication::translate("QAbstractSocket", "Socket operation timed out"),
         0.1 /* 20 s becomes 2 s */},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both methods get the rule, so every request meets it whichever method a redirect hop
        // uses.
        service.setRoutes({{"POST /tts", QJsonArray{c.rule}}, {"GET /tts", QJsonArray{c.rule}}});
        Replies r;
        r.base = service.base().toString();
        r.timeScale = c.timeScale;
        r.make();
        const QStringList lines = r.speak(QStringLiteral("好的"), std::chrono::seconds(60));
        // The failure text is Qt's own translated message, appended after the fixed prefix.
        EXPECT_EQ(lines, (QStringList{QStringLiteral("回复：好的"), QStringLiteral("后端 TTS 调用失败：") + c.failure}));
        EXPECT_TRUE(r.files().isEmpty());
    }
}
