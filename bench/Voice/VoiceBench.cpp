// The voice session's costs beside references from the same run: one 1024-frame block
// through the microphone tap (level, queueing to the recognizer and the GUI thread) beside
// copying the block; and from the last recognized change to onAction, the 0.6 s debounce
// taken out by a hand-driven clock, beside a bare "/intent" round trip to the same fake.
#include "Voice/WakeWordDetector.h"
#include "support/RatioReporter.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A mono capture that delivers audio only when feed is called, so the benchmark decides when every
// block arrives. start always reports success and never writes the error string.
class BenchMicrophone : public AudioCapture {
public:
    int inputChannelCount() const override { return 1; }
    bool isRunning() const override { return m_running; }
    bool start(QString*) override { return m_running = true; }
    void stop() override { m_running = false; }
    void feed(const std::vector<qint16>& block) { deliver(block.data(), qsizetype(block.size())); }

private:
    bool m_running = false;
};

// A recognizer whose tasks stay silent until say is called. current always points at the newest
// task, and the latest request is kept so that its audio can be drained.
class BenchRecognizer : public SpeechRecognizer {
public:
    class Task : public RecognitionTask {
    public:
        using RecognitionTask::RecognitionTask;
        void cancel() override {}
        void say(const QString& text) { emit resultReady(text, false); }
    };
    bool supportsOnDevice() const override { return true; }
    RecognitionTask* createTask(std::shared_ptr<RecognitionRequest> request) override
    {
        // Each createTask replaces current, so BM_ChangeToAction speaks through the task made by
        // its latest toggle.
        current = new Task(this);
        m_request = std::move(request);
        return current;
    }
    void startTask(RecognitionTask*) override {}
    void endSession() override {}
    // Takes all queued audio from the request each time some is reported, so blocks fed by
    // BM_TapBlock do not pile up across iterations.
    void audioAvailable() override { m_request->takeAll(); }
    Task* current = nullptr;

private:
    std::shared_ptr<RecognitionRequest> m_request;
};

// A clock that moves only when advance is called, so the debounce can be passed at once instead of
// waited out.
class BenchClock : public SessionClock {
public:
    double now() const override { return m_now; }
    // The returned handle shares the alive flag with the queued entry. advance drops any entry
    // whose flag has gone false, without running it.
    std::unique_ptr<ScheduledWork> after(double seconds, std::function<void()> work) override
    {
        auto alive = std::make_shared<bool>(true);
        m_pending.push_back({m_now + seconds, alive, std::move(work)});
        return std::make_unique<ScheduledWork>(alive);
    }
    void advance(double seconds)
    {
        m_now += seconds;
        std::vector<Pending> due;
        // Due entries are moved out before any of them runs, so work that schedules more work does
        // not touch m_pending while erase_if walks it. The 1e-9 slack makes work due at 0.1 + 0.2
        // (0.30000000000000004) fire after a single advance(0.3).
        std::erase_if(m_pending, [&](Pending& p) {
            if (!*p.alive)
                return true;
            if (p.at > m_now + 1e-9)
                return false;
            due.push_back(std::move(p));
            return true;
        });
        for (Pending& p : due) {
            // The flag is checked again just before running, so an entry cleared by earlier work
            // in the same batch is skipped.
            if (*p.alive)
                p.work();
        }
    }

private:
    struct Pending {
        double at;
        std::shared_ptr<bool> alive;
        std::function<void()> work;
    };
    double m_now = 0;
    std::vector<Pending> m_pending;
};

// One block of kBlockFrames samples of a sine with amplitude 3000, well inside the qint16 range,
// so no sample wraps.
std::vector<qint16> tone()
{
    std::vector<qint16> block(AudioCapture::kBlockFrames);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = qint16(3000 * std::sin(double(i) * 0.17));
    return block;
}

// The raw pointers are taken before the unique_ptrs move into deps, which leaves the benchmarks a
// way to drive the fakes.
struct Rig {
    BenchMicrophone* microphone = nullptr;
    BenchRecognizer* recognizer = nullptr;
    std::shared_ptr<BenchClock> clock = std::make_shared<BenchClock>();
    std::unique_ptr<WakeWordDetector> wake;
    int actions = 0;

    explicit Rig(const QString& intentAddress)
    {
        WakeWordDetector::Dependencies deps;
        deps.clock = clock;
        auto microphoneOwned = std::make_unique<BenchMicrophone>();
        microphone = microphoneOwned.get();
        deps.engine = std::move(microphoneOwned);
        auto recognizerOwned = std::make_unique<BenchRecognizer>();
        recognizer = recognizerOwned.get();
        deps.recognizer = std::move(recognizerOwned);
        deps.intents = IntentParser(intentAddress);
        wake = std::make_unique<WakeWordDetector>(std::move(deps));
        // BM_ChangeToAction waits on this count to know that an action came through.
        wake->onAction = [this](const WakeAction&) { ++actions; };
    }
};

// Starts the fake once and reuses it while it runs. The static directory keeps the script file
// alive for as long as the process may read it.
vtltest::FixtureProcess& intentFake()
{
    static QTemporaryDir dir;
    static vtltest::FixtureProcess process;
    if (!process.isRunning()) {
        const QString script = dir.filePath(QStringLiteral("intent.json"));
        const QJsonArray answers{QJsonObject{{QStringLiteral("status"), 200},
                                             {QStringLiteral("body"), QStringLiteral(R"({"action":"show_camera","target":"客厅"})")}}};
        vtltest::writeFile(script, QJsonDocument(answers).toJson());
        process.start(QStringLiteral("/usr/bin/python3"),
                      {vtltest::fixturePath(QStringLiteral("voice_backend_fake.py")), QStringLiteral("--intent-script"), script});
    }
    return process;
}

QString intentAddress()
{
    // readyInfo goes straight after the colon, so it must be the fake's port as text.
    return QStringLiteral("http://127.0.0.1:") + intentFake().readyInfo() + QStringLiteral("/intent");
}

void BM_TapBlock(benchmark::State& state)
{
    // No fake is started for this rig, since this benchmark only feeds audio and never speaks.
    Rig rig(QStringLiteral("http://127.0.0.1:9/intent"));
    rig.wake->toggle();
    const std::vector<qint16> block = tone();
    int fed = 0;
    for (auto _ : state) {
        rig.microphone->feed(block);
        if (++fed % 256 == 0) {  // hand the queued levels and audio over, as the GUI loop would
            // Pausing keeps the event handling, done every 256 blocks, out of the measured time
            // per block.
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    // Handles whatever the last blocks queued before the rig is destroyed.
    QCoreApplication::processEvents();
}

void BM_BlockMemcpy(benchmark::State& state)
{
    const std::vector<qint16> block = tone();
    std::vector<qint16> copy(block.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), block.data(), block.size() * sizeof(qint16));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

void BM_ChangeToAction(benchmark::State& state)
{
    Rig rig(intentAddress());
    for (auto _ : state) {
        rig.wake->toggle();
        const int before = rig.actions;
        rig.recognizer->current->say(QStringLiteral("显示客厅"));
        // Advancing by exactly the debounce interval fires the pending work at once, so the
        // measured time excludes the 0.6 s wait.
        rig.clock->advance(WakeWordDetector::debounceInterval);
        // The intent reply arrives through the event loop, and the wait sleeps until an event
        // comes.
        while (rig.actions == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void BM_BareIntentRoundTrip(benchmark::State& state)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(intentAddress())};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    for (auto _ : state) {
        QNetworkReply* reply = manager.post(request, QByteArrayLiteral(R"({"text":"显示客厅"})"));
        // A local loop for each request runs until that reply finishes.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        benchmark::DoNotOptimize(reply->readAll());
        // The reply is freed on a later pass of event handling, such as the next iteration's exec.
        reply->deleteLater();
    }
}

BENCHMARK(BM_TapBlock);
BENCHMARK(BM_BlockMemcpy);
// Both round trips spend most of their time asleep in event loops, so real time is the measure.
BENCHMARK(BM_ChangeToAction)->UseRealTime();
BENCHMARK(BM_BareIntentRoundTrip)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The event loops and network calls in the benchmarks need this application object to exist.
    QCoreApplication app(argc, argv);
    runBenchmarksWithRatios(&argc, argv,
                            {{"BM_TapBlock", "BM_BlockMemcpy"},
                             {"BM_ChangeToAction/real_time", "BM_BareIntentRoundTrip/real_time"}});
    return 0;
}
