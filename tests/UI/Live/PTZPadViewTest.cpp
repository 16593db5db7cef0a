// The PTZ pad over a controller driving a fake head: press-and-hold moves that always
// end in one Stop, also when the release is lost, and what the pad shows.
#include "../../Ptz/PTZFakes.h"
#include "MonitorCellFixtures.h"
#include "UI/Common/HoldButton.h"
#include "UI/Live/PTZPadView.h"

#include <QFocusEvent>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace ptztest;
using Direction = PTZController::Direction;

// Fixture that drives a PTZController against a FakeHead. The capabilities fake carries the PTZ
// record. The operations factory in the links ignores its URL, credentials and capabilities and
// always returns the same shared head, so every call the controller makes lands in head->calls,
// and the tests can script head->failures after the controller exists. The pad is built over the
// controller and shown before any test runs.
class PTZPadViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        capabilities->record = ptzRecord();
        PTZControllerLinks links{capabilities, [this](const QUrl&, const QString&, const QString&,
                                                      const OnvifCapabilities&) -> std::shared_ptr<PTZOperations> {
                                     return head;
                                 }};
        controller = std::make_unique<PTZController>(onvifCamera(), links);
        // Scales the controller's timings down by a factor of a hundred, which keeps the waits in
        // prepare() and settle() short.
        controller->setTimeScale(0.01);
        pad = std::make_unique<PTZPadView>(controller.get(), true);
        pad->show();
    }

    // Preparation finishes asynchronously, so the completion callback only sets a flag and the
    // test waits on it. The controller must be enabled afterwards. The extra 50 ms lets calls
    // still in flight from preparation reach the head before the record is cleared, so each test
    // counts only its own calls.
    void prepare()
    {
        bool done = false;
        controller->prepare([&] { done = true; });
        ASSERT_TRUE(vtltest::waitUntil([&] { return done; }));
        ASSERT_TRUE(controller->enabled());
        vtltest::spinFor(50ms);
        head->calls.clear();
    }

    // Waits until the held move has ended and what follows it has been sent.
    void settle()
    {
        // moving() turning false only means the held move has ended. The following 100 ms gives
        // the Stop that comes after it time to reach the head before a test counts Stop calls.
        ASSERT_TRUE(vtltest::waitUntil([&] { return !controller->moving(); }));
        vtltest::spinFor(100ms);
    }

    std::shared_ptr<FakeHead> head = std::make_shared<FakeHead>();
    std::shared_ptr<FakeCapabilities> capabilities = std::make_shared<FakeCapabilities>();
    std::unique_ptr<PTZController> controller;
    std::unique_ptr<PTZPadView> pad;
};

// Drives one held Up press through a drag far outside the button, a repeated press and a release
// away from the button. The head must see exactly one ContinuousMove and one Stop.
TEST_F(PTZPadViewTest, HoldPressMoveOutsideReleaseGivesOneStartAndOneStop)
{
    prepare();
    HoldButton* up = pad->holdButton(Direction::Up);
    livetest::press(up);
    EXPECT_TRUE(up->isPressed());
    EXPECT_TRUE(controller->moving());
    // While a move is held, the title names the direction being moved.
    EXPECT_EQ(pad->titleText(), "移动中（上）");
    // The pointer leaves the cell while the button is held: the move goes on.
    QMouseEvent drag(QEvent::MouseMove, QPointF(400, -300), up->mapToGlobal(QPointF(400, -300)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(up, &drag);
    // A second press report while already pressed must not start a second move; the ContinuousMove
    // count of 1 below checks this.
    livetest::press(up);  // a repeated press report changes nothing
    EXPECT_TRUE(controller->moving());
    // Releasing at the far-off point, outside the button, still ends the move.
    livetest::release(up, QPointF(400, -300));
    settle();
    EXPECT_EQ(head->count("ContinuousMove"), 1) << head->ops().join(',').toStdString();
    EXPECT_EQ(head->count("Stop"), 1);
    const auto move = std::find_if(head->calls.begin(), head->calls.end(),
                                   [](const Call& c) { return c.op == "ContinuousMove"; });
    ASSERT_NE(move, head->calls.end());
    // Up is sent as a tilt of 0.5 only, which is half speed upwards.
    EXPECT_EQ(move->tilt, 0.5) << "up at half speed";
    // Once stopped, the title is back to the idle header text.
    EXPECT_EQ(pad->titleText(), "云台");
}

TEST_F(PTZPadViewTest, LostReleaseStopsTheCamera)
{
    prepare();
    // Five ways a held button can lose its release: a lost mouse grab, a lost focus, window
    // deactivation, collapsing the pad with the chevron, and hiding it. Each must end the move
    // with exactly one Stop.
    const std::vector<std::pair<const char*, std::function<void(HoldButton*)>>> losses{
        {"mouse grab lost", [](HoldButton* b) { QEvent e(QEvent::UngrabMouse); QApplication::sendEvent(b, &e); }},
        {"focus lost", [](HoldButton* b) { QFocusEvent e(QEvent::FocusOut, Qt::ActiveWindowFocusReason); QApplication::sendEvent(b, &e); }},
        {"window deactivated", [](HoldButton* b) { QEvent e(QEvent::WindowDeactivate); QApplication::sendEvent(b, &e); }},
        {"pad collapsed", [this](HoldButton*) { pad->chevron()->click(); }},
        {"pad hidden", [this](HoldButton*) { pad->hide(); }},
    };
    for (const auto& [what, lose] : losses) {
        SCOPED_TRACE(what);
        // Earlier cases collapsed or hid the pad, so each case first re-expands and reshows it.
        // Clearing the calls then makes the count of one Stop per case.
        pad->setExpanded(true);
        pad->show();
        head->calls.clear();
        HoldButton* left = pad->holdButton(Direction::Left);
        livetest::press(left);
        ASSERT_TRUE(controller->moving());
        lose(left);
        EXPECT_FALSE(left->isPressed());
        settle();
        EXPECT_EQ(head->count("Stop"), 1) << head->ops().join(',').toStdString();
        // The button already let go when the loss happened, so a release arriving late must not
        // send a second Stop.
        livetest::release(left);  // a late release reports nothing more
        vtltest::spinFor(50ms);
        EXPECT_EQ(head->count("Stop"), 1);
    }
}

// Without prepare() the controller never becomes enabled. Presses are refused, and the controls
// that go through the controller are disabled.
TEST_F(PTZPadViewTest, DisabledPadIgnoresPressesButPresetsAndHeaderStay)
{
    // Not prepared: the controller is not enabled.
    HoldButton* right = pad->holdButton(Direction::Right);
    // The press is ignored: the button never takes the pressed state.
    livetest::press(right);
    EXPECT_FALSE(right->isPressed());
    livetest::release(right);
    EXPECT_FALSE(pad->homeButton()->isEnabled());
    EXPECT_FALSE(pad->zoomInButton()->isEnabled());
    EXPECT_FALSE(pad->savePresetButton()->isEnabled());
    // Nothing at all reaches the head, not even a Stop for the press and release above.
    EXPECT_TRUE(head->calls.isEmpty());

    // The chevron's tooltip follows the pad's state: it offers to collapse while the pad is
    // expanded, and to expand after one click has collapsed it.
    EXPECT_EQ(pad->chevron()->toolTip(), "收起云台面板");
    pad->chevron()->click();
    EXPECT_FALSE(pad->isExpanded());
    EXPECT_EQ(pad->chevron()->toolTip(), "展开云台面板");
    EXPECT_EQ(pad->titleText(), "云台");
    EXPECT_EQ(pad->positionText(), "");
}

TEST_F(PTZPadViewTest, SaveZoomAndPresetsGoThroughTheController)
{
    prepare();
    EXPECT_TRUE(pad->presetButtons().isEmpty());
    // Saving from the pad generates a name. The first preset is the base name followed by 1, as
    // the SetPreset argument and the new button's tooltip show.
    pad->savePresetButton()->click();
    ASSERT_TRUE(vtltest::waitUntil([&] { return pad->presetButtons().size() == 1; }));
    EXPECT_EQ(head->calls.value(0).op, "SetPreset");
    EXPECT_EQ(head->calls.value(0).argument, "位置1");
    EXPECT_EQ(pad->presetButtons()[0]->toolTip(), "切换到预置位「位置1」");

    head->calls.clear();
    // Both clicks go out without waiting in between. The wait only needs one GotoPreset and one
    // ContinuousMove, in either order. The last recorded call must then be the zoom move at half
    // speed.
    pad->presetButtons()[0]->click();
    pad->zoomInButton()->click();
    ASSERT_TRUE(vtltest::waitUntil([&] { return head->count("GotoPreset") == 1 && head->count("ContinuousMove") == 1; }));
    EXPECT_EQ(head->calls.last().zoom, 0.5);

    // Failures are scripted per operation. The error shown carries the AbsoluteMove message, so
    // when GotoHomePosition fails, home goes on to an AbsoluteMove, and that failure is the one
    // the pad reports.
    head->failures["GotoHomePosition"] = QStringList{"boom"};
    head->failures["AbsoluteMove"] = QStringList{"还是不行"};
    pad->homeButton()->click();
    ASSERT_TRUE(vtltest::waitUntil([&] { return !pad->errorText().isEmpty(); }));
    EXPECT_TRUE(pad->errorText().contains("还是不行")) << pad->errorText().toStdString();
}

}  // namespace

// With VTL_SHOT_DIR set the expanded pad with a preset and an error is kept there for a look.
TEST_F(PTZPadViewTest, ExpandedPadRendersItsSymbols)
{
    prepare();
    // Saves through the controller directly, not through the pad's button. The pad must still pick
    // up the preset and show a button for it.
    controller->saveCurrentAsPreset(QStringLiteral("位置"));
    ASSERT_TRUE(vtltest::waitUntil([&] { return !pad->presetButtons().isEmpty(); }));
    for (QToolButton* preset : pad->presetButtons())
        EXPECT_FALSE(preset->icon().isNull());
    EXPECT_EQ(pad->iconSymbol(), QStringLiteral("move.3d"));
    const QImage shot = pad->grab().toImage();
    if (qEnvironmentVariableIsSet("VTL_SHOT_DIR")) {
        ASSERT_TRUE(shot.save(qEnvironmentVariable("VTL_SHOT_DIR") + QStringLiteral("/ptz-pad.png")));
    }
    // The grab is in device pixels, so the pad's fixed logical width of 156 is multiplied by the
    // device pixel ratio.
    EXPECT_EQ(shot.width(), 156 * shot.devicePixelRatio());
}
