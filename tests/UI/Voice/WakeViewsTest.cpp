// The toolbar's voice views: bar heights, help texts and status lines as tables, and a
// click on the indicator opening and closing a session.
#include "UI/Voice/WakeIndicatorView.h"
#include "UI/Voice/WakeStatusView.h"
#include "Voice/WakeWordDetector.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

using Tone = WakeStatusView::Tone;
using Line = WakeStatusView::Line;

void expectHeights(const QList<double>& actual, const QList<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "bar " << i;
}

// A microphone that is never fed; enough to open and close sessions.
class SilentMicrophone : public AudioCapture {
public:
    int inputChannelCount() const override { return 1; }
    bool isRunning() const override { return m_running; }
    bool start(QString*) override { return m_running = true; }
    void stop() override { m_running = false; }

private:
    bool m_running = false;
};

class IdleRecognizer : public SpeechRecognizer {
public:
    class Task : public RecognitionTask {
    public:
        using RecognitionTask::RecognitionTask;
        void cancel() override {}
    };
    bool supportsOnDevice() const override { return true; }
    RecognitionTask* startTask(std::shared_ptr<RecognitionRequest>) override { return new Task(this); }
    void endSession() override {}
};

class StillClock : public SessionClock {
public:
    double now() const override { return 0; }
    std::unique_ptr<ScheduledWork> after(double, std::function<void()>) override
    {
        return std::make_unique<ScheduledWork>(std::make_shared<bool>(true));
    }
};

void click(QWidget& widget)
{
    const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
}

std::unique_ptr<WakeWordDetector> makeWake()
{
    WakeWordDetector::Dependencies deps;
    deps.clock = std::make_shared<StillClock>();
    deps.engine = std::make_unique<SilentMicrophone>();
    deps.recognizer = std::make_unique<IdleRecognizer>();
    return std::make_unique<WakeWordDetector>(std::move(deps));
}

}  // namespace

TEST(WakeViewsTest, BarHeightsFollowTheLevelOnlyWhileListening)
{
    expectHeights(WakeIndicatorView::barHeights(5, false, 0.0f), {3, 5.4, 7.8, 3, 5.4});
    expectHeights(WakeIndicatorView::barHeights(5, false, 1.0f), {3, 5.4, 7.8, 3, 5.4});
    expectHeights(WakeIndicatorView::barHeights(5, true, 0.0f), {3, 5.4, 7.8, 3, 5.4});
    expectHeights(WakeIndicatorView::barHeights(5, true, 1.0f), {12, 14.4, 16.8, 12, 14.4});
    expectHeights(WakeIndicatorView::barHeights(3, true, 0.5f), {7.5, 9.9, 12.3});
    EXPECT_TRUE(WakeIndicatorView::barHeights(0, true, 1.0f).isEmpty());
}

TEST(WakeViewsTest, HelpTextsAndStatusLines)
{
    EXPECT_EQ(WakeIndicatorView::helpText(true, true), QStringLiteral("正在听（点击立即关闭麦克风）"));
    EXPECT_EQ(WakeIndicatorView::helpText(false, true), QStringLiteral("点击或按 Alt+Super+V 唤起语音（待机时不占用麦克风）"));
    EXPECT_EQ(WakeIndicatorView::helpText(false, false), QStringLiteral("点击唤起语音（待机时不占用麦克风）"));

    const QString heard = QStringLiteral("显示客厅");
    const struct {
        bool listening;
        QString transcript;
        bool hotKey;
        Line expected;
    } first[] = {
        {true, heard, false, {QStringLiteral("识别：显示客厅"), Tone::Primary, false, true}},
        {true, {}, true, {QStringLiteral("正在听…请说指令"), Tone::Orange, true, false}},
        {false, heard, true, {QStringLiteral("识别：显示客厅"), Tone::Secondary, false, true}},
        {false, {}, true, {QStringLiteral("按 Alt+Super+V 唤起语音"), Tone::Secondary, false, false}},
        {false, {}, false, {QStringLiteral("点麦克风唤起语音"), Tone::Secondary, false, false}},
    };
    for (const auto& c : first)
        EXPECT_EQ(WakeStatusView::firstLine(c.listening, c.transcript, c.hotKey), c.expected) << c.expected.text.toStdString();

    const struct {
        bool listening;
        QString reply;
        Line expected;
    } second[] = {
        {true, QStringLiteral("我在，请说指令"), {QStringLiteral("说完停顿一下，静音 6 秒自动关闭"), Tone::Orange, false, true}},
        {false, QStringLiteral("没听清，再说一次"), {QStringLiteral("回复：没听清，再说一次"), Tone::Green, false, true}},
        {false, {}, {QStringLiteral("待机中 · 麦克风未开启"), Tone::Secondary, false, false}},
    };
    for (const auto& c : second)
        EXPECT_EQ(WakeStatusView::secondLine(c.listening, c.reply), c.expected) << c.expected.text.toStdString();
}

TEST(WakeViewsTest, AClickOnTheIndicatorOpensAndClosesASession)
{
    std::unique_ptr<WakeWordDetector> wake = makeWake();
    WakeIndicatorView indicator(*wake, 5);
    WakeStatusView status(*wake);
    indicator.resize(indicator.sizeHint());
    status.resize(360, 40);
    const auto lines = [&] {
        QStringList texts;
        for (const QLabel* label : status.findChildren<QLabel*>())
            texts << label->text();
        return texts;
    };
    EXPECT_EQ(indicator.toolTip(), QStringLiteral("点击唤起语音（待机时不占用麦克风）"));
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("点麦克风唤起语音"), QStringLiteral("待机中 · 麦克风未开启")}));

    click(indicator);
    EXPECT_TRUE(wake->isListening());
    EXPECT_EQ(indicator.toolTip(), QStringLiteral("正在听（点击立即关闭麦克风）"));
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("正在听…请说指令"), QStringLiteral("说完停顿一下，静音 6 秒自动关闭")}));

    click(indicator);
    EXPECT_FALSE(wake->isListening());
    ASSERT_TRUE(vtltest::waitUntil([&] { return lines().value(1) == QStringLiteral("回复：我在，请说指令"); }));
}
