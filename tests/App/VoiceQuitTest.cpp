// The program's quit during a voice session, by SIGTERM or by closing its last window:
// no recognizer process outlives it, not even one that ignores end of input and SIGTERM,
// and the quit holds the GUI thread only briefly.
#include "App/TerminationSignals.h"
#include "App/VistrelApp.h"
#include "Voice/CommandSpeechRecognizer.h"
#include "Voice/WakeWordDetector.h"
#include "../Voice/VoiceFakes.h"
#include "support/LogProbe.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using namespace std::chrono_literals;
using namespace voicetest;

TEST(VoiceQuit, NoRecognizerOutlivesTheProgram)
{
    const struct {
        const char* what;
        std::function<void(QWidget& window)> quit;
    } cases[] = {
        {"SIGTERM", [](QWidget&) { ::raise(SIGTERM); }},
        {"the last window closed", [](QWidget& window) { window.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TerminationSignals termination;
        ASSERT_TRUE(termination.isInstalled());
        VistrelApp app({QStringLiteral("vistrel")}, termination);
        QWidget window;
        window.show();

        RecognizerScript recognizer;
        WakeWordDetector::Dependencies deps;
        deps.clock = std::make_shared<ManualClock>();
        auto microphone = std::make_unique<ScriptedAudioCapture>();
        ScriptedAudioCapture* mic = microphone.get();
        deps.engine = std::move(microphone);
        deps.recognizer = std::make_unique<CommandSpeechRecognizer>(
            recognizer.command({}, {QStringLiteral("--ignore-eof"), QStringLiteral("--ignore-term")}));
        WakeWordDetector wake(std::move(deps));
        uitest::LogProbe log(QStringLiteral("语音唤醒"));
        wake.toggle();
        ASSERT_TRUE(wake.isListening());
        // Once it runs, its signal handling is in place.
        ASSERT_TRUE(vtltest::waitUntil([&] { return recognizer.pid().has_value(); }));
        const KillAtExit cleanup{recognizer.pid()};

        bool quitByFallback = false;
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [&] {
            quitByFallback = true;
            QCoreApplication::quit();
        });
        fallback.start(60s);
        QTimer::singleShot(0, &window, [&] { c.quit(window); });
        QElapsedTimer quitting;
        quitting.start();
        QCoreApplication::exec();
        const qint64 quitMs = quitting.elapsed();
        fallback.stop();
        ASSERT_FALSE(quitByFallback) << "the program did not quit";

        EXPECT_FALSE(wake.isListening());
        EXPECT_FALSE(mic->isRunning());
        EXPECT_TRUE(log.contains(QStringLiteral("🔕 会话结束：程序退出（麦克风已关闭）"))) << log.messages().join('\n').toStdString();
        EXPECT_TRUE(vtltest::waitUntil([&] { return processGone(*cleanup.pid); }))
            << "the recognizer " << *cleanup.pid << " outlived the quit";
        // By design under a second; the generous bound only tells a bounded quit from one
        // that waits on the process.
        EXPECT_LT(quitMs, 20000);
    }
}
