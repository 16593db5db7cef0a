// The global hot key on a private Xvfb server, pressed through XTest: a press toggles the
// voice session (also with NumLock on), a combination held by another client is
// reported, and a second registration only swaps the callback.
#include "Voice/CommandSpeechRecognizer.h"
#include "HotKey/HotKeyCenter.h"
#include "Voice/WakeWordDetector.h"
#include "PrivateDisplay.h"
#include "VoiceFakes.h"
#include "support/LogProbe.h"


#include <gtest/gtest.h>

using namespace voicetest;
using Key = PrivateDisplay::Key;

namespace {

const QString kCategory = QStringLiteral("语音唤醒");

struct Voice {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    RecognizerScript recognizer;
    std::unique_ptr<WakeWordDetector> wake;

    explicit Voice(HotKeyCenter& keys)
    {
        WakeWordDetector::Dependencies deps;
        deps.clock = clock;
        deps.engine = std::make_unique<ScriptedAudioCapture>();
        deps.recognizer = std::make_unique<CommandSpeechRecognizer>(recognizer.command({}));
        deps.hotKeys = &keys;
        wake = std::make_unique<WakeWordDetector>(std::move(deps));
    }
};

}  // namespace

TEST(HotKeyCenterTest, AltSuperVTogglesTheSessionAlsoWithNumLock)
{
    PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    uitest::LogProbe log(kCategory);
    HotKeyCenter keys({display.name()});
    Voice voice(keys);
    voice.wake->prepare();
    EXPECT_TRUE(voice.wake->hotKeyReady());
    EXPECT_TRUE(log.contains(QStringLiteral("全局热键 Alt+Super+V 已注册")));
    EXPECT_TRUE(log.contains(QStringLiteral("按需唤醒已就绪（Alt+Super+V 或点击麦克风）；待机中不占用麦克风")));

    display.chord({Key::Alt, Key::Super, Key::V});
    ASSERT_TRUE(vtltest::waitUntil([&] { return voice.wake->isListening(); }));
    display.chord({Key::NumLock});
    ASSERT_TRUE(display.numLockOn());
    display.chord({Key::Alt, Key::Super, Key::V});
    ASSERT_TRUE(vtltest::waitUntil([&] { return !voice.wake->isListening(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("🔕 会话结束：用户再次唤醒，手动结束（麦克风已关闭）")));

    // V alone, or with only one of the two modifiers, is not the hot key.
    display.chord({Key::V});
    display.chord({Key::Alt, Key::V});
    display.chord({Key::Super, Key::V});
    vtltest::spinFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(voice.wake->isListening());
}

TEST(HotKeyCenterTest, ASecondRegistrationLogsNothingAndSwapsTheCallback)
{
    PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty());
    HotKeyCenter keys({display.name()});
    int first = 0;
    int second = 0;
    ASSERT_TRUE(keys.registerHotKey([&] { ++first; }));
    uitest::LogProbe log(kCategory);
    EXPECT_TRUE(keys.registerHotKey([&] { ++second; }));
    EXPECT_TRUE(log.messages().isEmpty());
    display.chord({Key::Alt, Key::Super, Key::V});
    ASSERT_TRUE(vtltest::waitUntil([&] { return second == 1; }));
    vtltest::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1) << "one press, one call";
}

TEST(HotKeyCenterTest, ACombinationHeldByAnotherClientIsReported)
{
    PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty());
    // Another client grabs Alt+Super+V first.
    auto other = std::make_unique<HotKeyCenter>(HotKeyCenter::Options{display.name()});
    ASSERT_TRUE(other->registerHotKey([] {}));

    uitest::LogProbe log(kCategory);
    HotKeyCenter keys({display.name()});
    Voice voice(keys);
    voice.wake->prepare();
    EXPECT_FALSE(voice.wake->hotKeyReady());
    EXPECT_FALSE(keys.isRegistered());
    const QStringList lines = log.messages();
    EXPECT_TRUE(lines.contains(QStringLiteral("全局热键 Alt+Super+V 注册失败：X 错误码=10（可能被其他应用占用）")));
    EXPECT_TRUE(lines.contains(QStringLiteral("热键注册失败，语音仍可通过点击工具栏麦克风唤起")));

    // Once the other client lets go, the next registration succeeds.
    other.reset();
    EXPECT_TRUE(keys.registerHotKey([] {}));
}

TEST(HotKeyCenterTest, NoGlobalKeyOffTheX11Platform)
{
    uitest::LogProbe log(kCategory);
    HotKeyCenter keys;  // the test program runs offscreen
    EXPECT_FALSE(keys.registerHotKey([] {}));
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("热键事件处理器安装失败：显示平台 offscreen 不支持全局按键抓取")});
}
