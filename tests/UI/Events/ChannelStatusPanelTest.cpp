/*
 * Drives ChannelStatusPanel inside the eventscreen Screen harness and checks one row per ONVIF
 * device: its phase chip and symbol, counters, topics menu and resubscribe button. Devices enter
 * through the harness device list and subscriptions run through its monitor. Fake ONVIF camera
 * processes supply live, silent and failing devices, and LogProbe counts subscription starts in
 * the log. Rows are found by the channelRow object name and their deviceID property, and labels by
 * object name, so renaming either breaks these tests.
 */
#include "EventScreenKit.h"

#include "UI/Events/ChannelStatusPanel.h"
#include "UI/Events/EventEmptyState.h"
#include "UI/Events/EventLook.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using eventscreen::Screen;
using Phase = EventMonitor::SubscriptionState::Phase;

// Only visible channelRow children count, in the order findChildren returns them; the list-order
// checks rely on that order.
QList<QWidget*> rows(ChannelStatusPanel* panel)
{
    QList<QWidget*> out;
    for (QWidget* row : panel->findChildren<QWidget*>("channelRow")) {
        if (!row->isHidden())
            out << row;
    }
    return out;
}

QWidget* rowOf(ChannelStatusPanel* panel, const QUuid& id)
{
    for (QWidget* row : rows(panel)) {
        if (row->property("deviceID").toUuid() == id)
            return row;
    }
    return nullptr;
}

// "<none>" when the row shows no such label.
QString textOf(QWidget* row, const char* name)
{
    auto* label = row ? row->findChild<QLabel*>(name) : nullptr;
    return label && !label->isHidden() ? label->text() : QStringLiteral("<none>");
}

// Pixels of the widget as drawn that are close to the colour (text strokes, symbols).
int pixelsNear(QWidget* widget, const QColor& colour)
{
    // Works on the widget's own grab, so the check sees colours as painted, not as stored in a
    // property.
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Counts a pixel when the summed RGB distance is under 60, ignoring alpha. Against
            // (230,120,10), the pixel (200,100,0) is at 30+20+10 = 60 and is not counted, while
            // (210,110,5) is at 35 and is.
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                    + std::abs(pixel.blue() - colour.blue())
                < 60)
                ++count;
        }
    }
    return count;
}

bool shows(QWidget* parent, const char* name)
{
    // findChild searches all descendants, so the name can match anywhere below parent; a missing
    // widget counts as not shown.
    auto* widget = parent->findChild<QWidget*>(name);
    return widget && !widget->isHidden();
}

TEST(ChannelStatusPanel, RowsForOnvifDevicesInListOrder)
{
    Screen s;
    ChannelStatusPanel* panel = s.view->panel();
    EXPECT_TRUE(shows(panel, "noOnvifDevices"));
    // An RTSP device gives no row, so the empty-state notice stays.
    s.add("流", CameraDevice::ProtocolType::Rtsp);
    EXPECT_TRUE(shows(panel, "noOnvifDevices"));
    panel->resubscribeAll();  // nothing to restart
    // No monitor state appears, so nothing was started for the RTSP device.
    EXPECT_TRUE(s.rig.monitor->states().isEmpty());

    const CameraDevice first = s.add("<b>前门</b>");
    // Added with its last argument false, this ONVIF device still gets a row after the first one.
    const CameraDevice off = s.add("停用", CameraDevice::ProtocolType::Onvif, false);
    EXPECT_FALSE(shows(panel, "noOnvifDevices"));
    const QList<QWidget*> list = rows(panel);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->property("deviceID").toUuid(), first.id);
    EXPECT_EQ(list[1]->property("deviceID").toUuid(), off.id);
    // A name with markup shows as written.
    auto* name = list[0]->findChild<QLabel*>("deviceName");
    // Plain text format stops the markup from being rendered; the tooltip carries the full name.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(static_cast<QLabel*>(name)->toolTip(), "<b>前门</b>");
    // No state: "未启动", a dashed circle in orange, no counters or detail.
    EXPECT_EQ(textOf(list[1], "phaseChip"), "未启动");
    auto* symbol = list[1]->findChild<QLabel*>("phaseSymbol");
    EXPECT_EQ(symbol->property("symbol").toString(), "circle.dashed");
    EXPECT_EQ(symbol->property("color").value<QColor>(), EventLook::phaseLook(Phase::Idle).color);
    EXPECT_EQ(textOf(list[1], "received"), "<none>");
    EXPECT_EQ(textOf(list[1], "reconnects"), "<none>");
    EXPECT_EQ(textOf(list[1], "detail"), "<none>");
    EXPECT_FALSE(shows(list[1], "topicsMenu"));
}

TEST(ChannelStatusPanel, LivePhasesCountersAndTopics)
{
    // Three fakes give three outcomes: one delivers events, one runs with --no-events, and one is
    // scripted to fault on CreatePullPointSubscription.
    OnvifFakeCamera camera;
    ASSERT_TRUE(camera.start({"--hold-scale", "0.02"}));
    OnvifFakeCamera silent;
    ASSERT_TRUE(silent.start({"--no-events"}));
    OnvifFakeCamera refusing;
    ASSERT_TRUE(refusing.start({"--script", "CreatePullPointSubscription=fault"}));
    Screen s;
    ChannelStatusPanel* panel = s.view->panel();
    auto deviceAt = [&](const OnvifFakeCamera& fake, const QString& name) {
        CameraDevice device = uitest::makeDevice(name);
        device.onvifURL = fake.deviceURL().toString();
        // Each device points at its fake's URL with empty credentials.
        device.username.clear();
        device.password.clear();
        s.devices->add(device);
        return device;
    };
    const CameraDevice live = deviceAt(camera, "前门");
    const CameraDevice none = deviceAt(silent, "仓库");
    const CameraDevice failing = deviceAt(refusing, "车库");
    // The motion event is queued before subscribing, so the live device receives it once its
    // subscription is up.
    camera.command("queue motion true");
    panel->resubscribeAll();
    // Right after resubscribeAll, before any event loop runs, the row already shows the
    // capability-probing phase and detail.
    EXPECT_EQ(textOf(rowOf(panel, live.id), "phaseChip"), "检测能力");
    EXPECT_EQ(textOf(rowOf(panel, live.id), "detail"), "检测设备能力…");

    // Each outcome is awaited separately: one event received, the Unsupported phase, and at least
    // one reconnect of the refused device.
    ASSERT_TRUE(vtltest::waitUntil([&] { return s.rig.state(live.id).received >= 1; }, 30s));
    ASSERT_TRUE(s.rig.waitForPhase(none.id, Phase::Unsupported));
    ASSERT_TRUE(vtltest::waitUntil([&] { return s.rig.state(failing.id).reconnects >= 1; }, 30s));
    QWidget* liveRow = rowOf(panel, live.id);
    EXPECT_EQ(textOf(liveRow, "phaseChip"), "订阅中");
    EXPECT_EQ(liveRow->findChild<QLabel*>("phaseSymbol")->property("symbol").toString(),
              "dot.radiowaves.left.and.right");
    EXPECT_EQ(textOf(liveRow, "received"), "累计 1 条");
    // The chip, first drawn orange while idle, is now drawn in the active green.
    EXPECT_GE(pixelsNear(liveRow->findChild<QLabel*>("phaseChip"), EventLook::phaseLook(Phase::Active).color), 3);
    EXPECT_EQ(pixelsNear(liveRow->findChild<QLabel*>("phaseChip"), EventLook::phaseLook(Phase::Idle).color), 0);
    EXPECT_EQ(textOf(liveRow, "reconnects"), "<none>");
    // The fake declares three topics.
    auto* topics = liveRow->findChild<QToolButton*>("topicsMenu");
    ASSERT_TRUE(shows(liveRow, "topicsMenu"));
    EXPECT_EQ(topics->text(), "3 类");
    EXPECT_EQ(topics->toolTip(), "查看设备声明的事件主题清单");
    const QList<QAction*> entries = topics->menu()->actions();
    // Five entries: the heading, a separator and the three declared topics.
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0]->text(), "设备声明支持以下事件类型");
    EXPECT_TRUE(entries[1]->isSeparator());

    QWidget* noneRow = rowOf(panel, none.id);
    EXPECT_EQ(textOf(noneRow, "phaseChip"), "设备不支持");
    EXPECT_EQ(noneRow->findChild<QLabel*>("phaseSymbol")->property("symbol").toString(), "slash.circle");

    QWidget* failingRow = rowOf(panel, failing.id);
    // Whatever phase the failing device is in, its row still shows a symbol.
    EXPECT_EQ(failingRow->findChild<QLabel*>("phaseSymbol")->property("symbol").toString().isEmpty(), false);
    EXPECT_TRUE(textOf(failingRow, "reconnects").startsWith("重连 "));
    EXPECT_EQ(textOf(failingRow, "received"), "<none>");

    // "重订阅" starts afresh with zeroed counters.
    failingRow->findChild<QPushButton*>("resubscribe")->click();
    // After the click the row is back in capability probing, and its reconnect counter is hidden
    // because the restart zeroed it.
    EXPECT_EQ(textOf(rowOf(panel, failing.id), "phaseChip"), "检测能力");
    EXPECT_EQ(textOf(rowOf(panel, failing.id), "reconnects"), "<none>");
}

// Whatever changes between the press on "重订阅" and its release, the click restarts the
// device it was pressed on.
TEST(ChannelStatusPanel, ResubscribeClickSurvivesChangesBetweenPressAndRelease)
{
    // startsOfPressed is the number of start log lines expected for the pressed device once the
    // button is released.
    struct Case {
        const char* name;
        std::function<void(Screen&, const CameraDevice& pressed, const CameraDevice& other)> change;
        int startsOfPressed;  // the change itself may start the pressed device once
    };
    const QList<Case> cases = {
        {"another device's subscription changes",
         [](Screen& s, const CameraDevice&, const CameraDevice& other) { s.rig.monitor->start(other); }, 1},
        {"the capability cache changes",
         [](Screen& s, const CameraDevice&, const CameraDevice&) { emit s.rig.capabilities->capabilitiesChanged(); }, 1},
        {"a device is added", [](Screen& s, const CameraDevice&, const CameraDevice&) { s.add("新来的"); }, 1},
        {"the pressed device's own state changes",
         [](Screen& s, const CameraDevice& pressed, const CameraDevice&) { s.rig.monitor->start(pressed); }, 2},
    };
    // One screen for every case: a capability probe still under way must find its cache.
    Screen s;
    s.view->show();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh name for each case keeps the log filter from matching devices added in earlier
        // cases.
        const QString name = QStringLiteral("甲%1").arg(++n);
        const CameraDevice pressed = s.add(name);
        const CameraDevice other = s.add(QStringLiteral("乙%1").arg(n));
        QPointer<QPushButton> button = rowOf(s.view->panel(), pressed.id)->findChild<QPushButton*>("resubscribe");
        QTest::mousePress(button, Qt::LeftButton);
        // The probe is created after the press, so it counts only starts caused by the change and
        // by the release.
        eventtest::LogProbe log;
        c.change(s, pressed, other);
        // Lets any row rebuild that the change triggers happen while the button is still held.
        QApplication::processEvents();
        // The QPointer goes null if the button was deleted, so this catches a row being rebuilt
        // under the press.
        ASSERT_TRUE(button) << "the pressed button was taken away";
        EXPECT_TRUE(button->isDown());
        // Release completes the click, which starts the pressed device once; the own-state case
        // expects 2 because its change already started it.
        QTest::mouseRelease(button, Qt::LeftButton);
        EXPECT_EQ(log.messages().filter(QStringLiteral("为 %1 启动事件订阅").arg(name)).size(), c.startsOfPressed);
    }
}

TEST(ChannelStatusPanel, OpenTopicsMenuStaysOpenWhileStatesChange)
{
    OnvifFakeCamera camera;
    ASSERT_TRUE(camera.start({"--hold-scale", "0.02"}));
    Screen s;
    s.view->show();
    CameraDevice live = uitest::makeDevice("前门");
    live.onvifURL = camera.deviceURL().toString();
    live.username.clear();
    live.password.clear();
    s.devices->add(live);
    const CameraDevice other = s.add("车库");
    s.view->panel()->resubscribeAll();
    ASSERT_TRUE(s.rig.waitForPhase(live.id, Phase::Active));
    auto* topics = rowOf(s.view->panel(), live.id)->findChild<QToolButton*>("topicsMenu");
    ASSERT_TRUE(shows(rowOf(s.view->panel(), live.id), "topicsMenu"));
    // The QPointer guards against the menu being destroyed while it is open.
    QPointer<QMenu> menu = topics->menu();

    bool openedBefore = false;
    bool openAfterChanges = false;
    QString phaseWhileOpen;
    // The menu runs its own loop once the button is pressed; the checks run inside it.
    QTimer::singleShot(0, [&] {
        openedBefore = vtltest::waitUntil([&] { return menu && menu->isVisible(); }, 30s);
        // Three changes happen while the menu is open: another device's subscription starts, the
        // live device receives a new event, and the capability cache signals a change.
        s.rig.monitor->start(other);
        camera.command("queue motion true");
        const int before = s.rig.state(live.id).received;
        vtltest::waitUntil([&] { return s.rig.state(live.id).received > before; }, 30s);
        emit s.rig.capabilities->capabilitiesChanged();
        QApplication::processEvents();
        openAfterChanges = menu && menu->isVisible();
        phaseWhileOpen = textOf(rowOf(s.view->panel(), other.id), "phaseChip");
        // Closing the menu ends its loop, so mouseClick returns and the expectations below can
        // run.
        if (menu)
            menu->close();
    });
    QTest::mouseClick(topics, Qt::LeftButton);
    EXPECT_TRUE(openedBefore);
    EXPECT_TRUE(openAfterChanges);
    EXPECT_NE(phaseWhileOpen, "未启动");  // the row of the other device did change meanwhile
}

TEST(ChannelStatusPanel, RowsFollowTheDeviceList)
{
    Screen s;
    ChannelStatusPanel* panel = s.view->panel();
    const CameraDevice first = s.add("甲");
    const CameraDevice second = s.add("乙");
    const CameraDevice third = s.add("丙");
    // The third row's pointer is kept to show that the row is reused, not rebuilt, when another
    // device is removed.
    QWidget* kept = rowOf(panel, third.id);
    s.devices->remove(second.id);
    QApplication::processEvents();
    QList<QUuid> shown;
    for (QWidget* row : rows(panel))
        shown << row->property("deviceID").toUuid();
    EXPECT_EQ(shown, QList<QUuid>({first.id, third.id}));
    EXPECT_EQ(rowOf(panel, third.id), kept);
    CameraDevice renamed = third;
    renamed.name = QStringLiteral("丙（门口）");
    // Switching the device to RTSP removes its row, leaving only the first device's row.
    renamed.protocolType = CameraDevice::ProtocolType::Rtsp;
    s.devices->update(renamed);
    QApplication::processEvents();
    EXPECT_EQ(rows(panel).size(), 1);
    s.devices->remove(first.id);
    QApplication::processEvents();
    EXPECT_TRUE(rows(panel).isEmpty());
    // With the last ONVIF row gone, the empty-state notice returns.
    EXPECT_TRUE(shows(panel, "noOnvifDevices"));
}

TEST(ChannelStatusPanel, ResubscribeAllRestartsEachOnvifDeviceOnce)
{
    Screen s;
    s.add("甲");
    s.add("乙", CameraDevice::ProtocolType::Onvif, false);
    s.add("丙", CameraDevice::ProtocolType::Rtsp);
    eventtest::LogProbe log;
    s.view->panel()->resubscribeAll();
    const QStringList started = log.messages().filter("启动事件订阅");
    // The RTSP device is not started, and each ONVIF device starts exactly once, in list order,
    // including the one added with false.
    EXPECT_EQ(started, QStringList({"为 甲 启动事件订阅", "为 乙 启动事件订阅"}));
}

TEST(ChannelStatusPanel, CollapseHidesPanelAndDivider)
{
    Screen s;
    s.view->show();
    ChannelStatusPanel* panel = s.view->panel();
    EXPECT_TRUE(panel->isVisible());
    // The list area's top edge before collapsing, used to check that the freed space goes to the
    // list.
    const int listTop = s.view->emptyState()->parentWidget()->geometry().top();
    panel->findChild<QToolButton*>("collapsePanel")->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(s.view->showChannelStatus());
    QApplication::processEvents();
    // Activating the layout applies the new geometry before it is read.
    s.view->layout()->activate();
    EXPECT_LT(s.view->emptyState()->parentWidget()->geometry().top(), listTop);
    // After collapsing, the button's tooltip is expected to still read 收起通道状态.
    EXPECT_EQ(panel->findChild<QToolButton*>("collapsePanel")->toolTip(), "收起通道状态");
}

}  // namespace
