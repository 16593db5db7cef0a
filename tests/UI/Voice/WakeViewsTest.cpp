// The toolbar's voice views: bar heights, help texts and status lines as tables, and a
// click on the indicator opening and closing a session.
#include "UI/Voice/WakeIndicatorView.h"
#include "UI/Voice/WakeStatusView.h"
#include "Voice/WakeWordDetector.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

using Tone = WakeStatusView::Tone;
using Line = WakeStatusView::Line;

// Sizes are compared first. Each bar is then compared within 1e-9, so floating-point rounding does
// not fail the test.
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
    // Starting always succeeds and ignores the error-text argument.
    bool start(QString*) override { return m_running = true; }
    void stop() override { m_running = false; }

private:
    bool m_running = false;
};

// Tasks never report on their own. The test makes the newest task emit results by hand.
class IdleRecognizer : public SpeechRecognizer {
public:
    class Task : public RecognitionTask {
    public:
        using RecognitionTask::RecognitionTask;
        void cancel() override {}
    };
    bool supportsOnDevice() const override { return true; }
    // `last` is a QPointer, so it turns null if the task object is destroyed.
    RecognitionTask* createTask(std::shared_ptr<RecognitionRequest>) override { return last = new Task(this); }
    void startTask(RecognitionTask*) override {}
    QPointer<RecognitionTask> last;  // the newest task, to make it report
    void endSession() override {}
};

// Time stays at 0 and scheduled work is dropped unrun, so timeouts never fire and a session closes
// only by a click.
class StillClock : public SessionClock {
public:
    double now() const override { return 0; }
    std::unique_ptr<ScheduledWork> after(double, std::function<void()>) override
    {
        return std::make_unique<ScheduledWork>(std::make_shared<bool>(true));
    }
};

// Sends a synchronous left-button press and release at the widget's centre. The press carries the
// button as held; the release carries none.
void click(QWidget& widget)
{
    const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
}

// The recognizer pointer, when asked for, is taken before ownership moves into the detector.
std::unique_ptr<WakeWordDetector> makeWake(IdleRecognizer** recognizer = nullptr)
{
    WakeWordDetector::Dependencies deps;
    deps.clock = std::make_shared<StillClock>();
    deps.engine = std::make_unique<SilentMicrophone>();
    auto made = std::make_unique<IdleRecognizer>();
    if (recognizer)
        *recognizer = made.get();
    deps.recognizer = std::move(made);
    return std::make_unique<WakeWordDetector>(std::move(deps));
}

}  // namespace

// Idle bars cycle 3, 5.4, 7.8, a step of 2.4 that repeats every three bars. While listening, each
// bar gains 9 times the level, so a level of 0.5 turns 3 into 7.5. At level 0, or when not
// listening, the heights are the idle ones. Zero bars gives an empty list.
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
    // The hot key is mentioned only when its flag is set.
    EXPECT_EQ(WakeIndicatorView::helpText(true, true), QStringLiteral("正在听（点击立即关闭麦克风）"));
    EXPECT_EQ(WakeIndicatorView::helpText(false, true), QStringLiteral("点击或按 Alt+Super+V 唤起语音（待机时不占用麦克风）"));
    EXPECT_EQ(WakeIndicatorView::helpText(false, false), QStringLiteral("点击唤起语音（待机时不占用麦克风）"));

    const QString heard = QStringLiteral("显示客厅");
    // A transcript takes the first line over the listening prompt. It is Primary while listening
    // and Secondary when idle; without a transcript the line shows the orange prompt or an idle
    // hint.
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

    // While listening, the second line is the fixed silence hint whatever the reply. When idle, a
    // reply shows in green after "回复：", and no reply shows the standby text.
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
    // Label texts are read in findChildren order, with the first line first.
    const auto lines = [&] {
        QStringList texts;
        for (const QLabel* label : status.findChildren<QLabel*>())
            texts << label->text();
        return texts;
    };
    EXPECT_EQ(indicator.toolTip(), QStringLiteral("点击唤起语音（待机时不占用麦克风）"));
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("点麦克风唤起语音"), QStringLiteral("待机中 · 麦克风未开启")}));

    // A click opens a session, and both the tooltip and the status lines switch to their listening
    // texts.
    click(indicator);
    EXPECT_TRUE(wake->isListening());
    EXPECT_EQ(indicator.toolTip(), QStringLiteral("正在听（点击立即关闭麦克风）"));
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("正在听…请说指令"), QStringLiteral("说完停顿一下，静音 6 秒自动关闭")}));

    click(indicator);
    EXPECT_FALSE(wake->isListening());
    // After closing, the reply line appears later, so the test waits for it.
    ASSERT_TRUE(vtltest::waitUntil([&] { return lines().value(1) == QStringLiteral("回复：我在，请说指令"); }));
}

namespace {

// The ink of a label as drawn: the pixel furthest from the label's background.
QColor inkOf(QLabel* label)
{
    // The label is rendered as it would be drawn, and its top-left pixel is taken as the
    // background.
    const QImage image = label->grab().toImage();
    const QColor background = image.pixelColor(0, 0);
    QColor ink = background;
    int furthest = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // This is the summed absolute RGB difference. The strict comparison keeps the first
            // pixel found at the largest distance.
            const int distance = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                                 std::abs(c.blue() - background.blue());
            if (distance > furthest) {
                furthest = distance;
                ink = c;
            }
        }
    }
    return ink;
}

}  // namespace

// The lines are drawn in the table's colours: orange while listening, the primary text
// colour for what was recognized (also right after the orange prompt), green for a reply,
// the secondary grey for the idle hint, also inside a toolbar, whose button background
// would otherwise hand the labels the button text colour.
TEST(WakeViewsTest, StatusLinesAreDrawnInTheirColoursInAToolbar)
{
    IdleRecognizer* recognizer = nullptr;
    std::unique_ptr<WakeWordDetector> wake = makeWake(&recognizer);
    WakeIndicatorView indicator(*wake, 5);
    QToolBar toolbar;
    // The toolbar takes ownership of the status view when it is added.
    auto* status = new WakeStatusView(*wake);
    toolbar.addWidget(status);
    toolbar.resize(420, 50);
    toolbar.show();
    // The status view must be visible and laid out before any pixels are compared.
    ASSERT_TRUE(vtltest::waitUntil([&] { return status->isVisible() && status->width() > 100; }));
    const auto labels = [&] { return status->findChildren<QLabel*>(); };
    const auto near = [](const QColor& a, const QColor& b) {
        // A summed RGB difference of up to 60 counts as the same colour, which leaves room for
        // anti-aliased text.
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 60;
    };
    // A colour as it lands on the label's background, its transparency blended in.
    const auto landed = [](QLabel* label, const QColor& colour) {
        // The expected colour is blended over the label's corner pixel by its alpha. With alpha 1
        // the colour is unchanged.
        const QColor under = label->grab().toImage().pixelColor(0, 0);
        const double a = colour.alphaF();
        return QColor::fromRgbF(colour.redF() * a + under.redF() * (1 - a), colour.greenF() * a + under.greenF() * (1 - a),
                                colour.blueF() * a + under.blueF() * (1 - a));
    };
    const auto shoot = [&](const char* name) {
        // Screenshots are saved only when VTL_SHOT_DIR is set.
        const QString dir = qEnvironmentVariable("VTL_SHOT_DIR");
        if (!dir.isEmpty())
            toolbar.grab().save(dir + QStringLiteral("/voice-status-%1.png").arg(QLatin1String(name)));
    };
    // Idle lines are expected in the palette's placeholder-text grey.
    const QColor grey = status->palette().color(QPalette::PlaceholderText);
    const QColor orange(255, 149, 0);
    const QColor green(52, 168, 83);
    const auto expectInk = [&](QLabel* label, const QColor& colour) {
        const QColor ink = inkOf(label);
        EXPECT_TRUE(near(ink, landed(label, colour)))
            << label->text().toStdString() << ": " << ink.name().toStdString() << " for " << colour.name().toStdString();
    };

    expectInk(labels()[0], grey);
    expectInk(labels()[1], grey);
    shoot("idle");

    click(indicator);
    ASSERT_TRUE(wake->isListening());
    expectInk(labels()[0], orange);
    expectInk(labels()[1], orange);
    shoot("listening");

    ASSERT_FALSE(recognizer->last.isNull());
    // Emitting a result on the newest task stands in for a recognizer reporting speech.
    emit recognizer->last->resultReady(QStringLiteral("打开客厅"), false);
    ASSERT_EQ(labels()[0]->text(), QStringLiteral("识别：打开客厅"));
    // Recognized text takes the window text colour even while listening, and the second line stays
    // orange.
    expectInk(labels()[0], status->palette().color(QPalette::WindowText));
    expectInk(labels()[1], orange);
    shoot("heard");

    click(indicator);
    // The reply appears after the session closes, so the test waits for it.
    ASSERT_TRUE(vtltest::waitUntil([&] { return labels()[1]->text().startsWith(QStringLiteral("回复：")); }));
    expectInk(labels()[1], green);
    shoot("reply");
}

// Recognized speech with %, & and markup stands in the status line as it was heard.
TEST(WakeViewsTest, RecognizedTextIsShownAsPlainText)
{
    IdleRecognizer* recognizer = nullptr;
    std::unique_ptr<WakeWordDetector> wake = makeWake(&recognizer);
    WakeStatusView status(*wake);
    status.resize(360, 40);
    wake->toggle();
    ASSERT_TRUE(wake->isListening());
    ASSERT_FALSE(recognizer->last.isNull());
    // The text holds tags, a "%1" placeholder and "&", none of which may be interpreted.
    const QString heard = QStringLiteral("<b>看</b>门%1口&客厅");
    emit recognizer->last->resultReady(heard, false);
    QLabel* first = status.findChildren<QLabel*>().value(0);
    ASSERT_NE(first, nullptr);
    // Plain text keeps the tags literal. The exact comparison below also shows that "%1" was not
    // substituted.
    EXPECT_EQ(first->textFormat(), Qt::PlainText);
    EXPECT_EQ(first->text(), QStringLiteral("识别：") + heard);
}
