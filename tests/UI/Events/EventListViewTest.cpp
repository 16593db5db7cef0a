/*
 * Tests for the event list screen, each built on a fresh Screen. A Screen holds the event store,
 * the device list, the view and the records of what was opened. Events are offered into the store
 * and the view is then checked: rows under each filter, the count line and the bar buttons, the
 * empty states, row clicks and context menus, the detail text, the alert and sound switches and
 * their saved settings, and the only-active box. Rows are expected newest first, the reverse of
 * the order events are offered.
 */
#include "EventScreenKit.h"

#include "UI/Events/ChannelStatusPanel.h"
#include "UI/Events/EventEmptyState.h"
#include "UI/Events/EventFilterBar.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using eventscreen::Screen;
using Filter = EventListModel::Filter;

// Topics whose kinds the cases rely on: kMotion is matched by the "画面移动" kind entry and the Motion
// kind filter, and kPeople by the People kind filter.
const QString kMotion = "tns1:RuleEngine/CellMotionDetector/Motion";
const QString kPeople = "tns1:RuleEngine/PeopleDetector/People";
const QString kSmart = "tns1:RuleEngine/SmartDetector/Vehicle";

// Separators become an em dash, so a whole menu compares as one QStringList.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

// Returns the first action whose text matches exactly, or nullptr when none does.
QAction* menuAction(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

TEST(EventListView, FiltersKeepTheStoreOrder)
{
    Screen s;
    const CameraDevice front = s.add("前门");
    const CameraDevice back = s.add("后院");
    // The third event is inactive, which is why it is dropped from the "only active" case and
    // empties the "device and kind and active" case.
    s.offer(front, kMotion, true);
    s.offer(back, kPeople, true);
    s.offer(front, kPeople, false);
    s.offer(back, kSmart, true);
    const QSet<CameraEventKind> allKinds(kAllCameraEventKinds.begin(), kAllCameraEventKinds.end());
    // Each case pairs a filter with the expected row topics, newest first; an id matching no
    // device yields no rows.
    const struct {
        const char* name;
        Filter filter;
        QStringList topics;
    } cases[] = {
        {"none", {}, {kSmart, kPeople, kPeople, kMotion}},
        {"device", {front.id, {}, false}, {kPeople, kMotion}},
        {"kinds", {std::nullopt, {CameraEventKind::People}, false}, {kPeople, kPeople}},
        {"only active", {std::nullopt, {}, true}, {kSmart, kPeople, kMotion}},
        {"device and kind and active", {front.id, {CameraEventKind::People}, true}, {}},
        {"all seven kinds", {std::nullopt, allKinds, false}, {kSmart, kPeople, kPeople, kMotion}},
        {"removed device", {QUuid::createUuid(), {}, false}, {}},
    };
    for (const auto& c : cases) {
        s.view->filterBar()->setFilter(c.filter);
        EXPECT_EQ(s.rowTopics(), c.topics) << c.name;
        // The count line counts the whole history whatever the filters.
        EXPECT_EQ(s.view->filterBar()->countLabel()->text(), "共 4 条 · 未读 4") << c.name;
    }
    s.view->filterBar()->setFilter({std::nullopt, allKinds, false});
    EXPECT_EQ(s.view->filterBar()->kindButton()->text(), "已选 7 类");
    // With all seven kinds selected, the menu lists the seven kinds and then a separator and the
    // clear entry; mid(7) skips the kinds.
    EXPECT_EQ(menuTexts(s.view->filterBar()->kindMenu()).mid(7), QStringList({"—", "清除类型过滤"}));
    menuAction(s.view->filterBar()->kindMenu(), "清除类型过滤")->trigger();
    EXPECT_EQ(s.view->filterBar()->kindButton()->text(), "全部类型");
    // Once cleared, the separator and the clear entry are gone and only the seven kinds remain.
    EXPECT_EQ(menuTexts(s.view->filterBar()->kindMenu()),
              QStringList({"人形检测", "画面移动", "区域入侵", "越界侦测", "镜头遮挡", "智能事件", "其他事件"}));
    menuAction(s.view->filterBar()->kindMenu(), "画面移动")->trigger();
    EXPECT_EQ(s.rowTopics(), QStringList{kMotion});

    // A filter on a device stays in force after the device is removed.
    s.view->filterBar()->setFilter({front.id, {}, false});
    // The rows still show the removed device's two events. The picker has no current item and
    // holds just "全部设备" plus the remaining device.
    s.devices->remove(front.id);
    EXPECT_EQ(s.rowTopics(), QStringList({kPeople, kMotion}));
    EXPECT_EQ(s.view->filterBar()->devicePicker()->currentIndex(), -1);
    EXPECT_EQ(s.view->filterBar()->devicePicker()->count(), 2);
    EXPECT_EQ(s.view->filterBar()->devicePicker()->itemText(0), "全部设备");
}

// The count line is hidden and both bar buttons are disabled while the history is empty; they
// follow every change of it.
TEST(EventListView, ControlsFollowTheHistory)
{
    Screen s;
    auto* bar = s.view->filterBar();
    EXPECT_TRUE(bar->countLabel()->isHidden());
    EXPECT_FALSE(bar->markAllReadButton()->isEnabled());
    EXPECT_FALSE(bar->trashButton()->isEnabled());
    const CameraDevice front = s.add("前门");
    s.offer(front, kMotion);
    s.offer(front, kPeople);
    EXPECT_FALSE(bar->countLabel()->isHidden());
    EXPECT_EQ(bar->countLabel()->text(), "共 2 条 · 未读 2");
    EXPECT_TRUE(bar->markAllReadButton()->isEnabled());
    // "全部已读" reaches events the filters hide.
    bar->setFilter({std::nullopt, {CameraEventKind::Motion}, false});
    bar->markAllReadButton()->click();
    EXPECT_EQ(bar->countLabel()->text(), "共 2 条 · 未读 0");
    EXPECT_FALSE(bar->markAllReadButton()->isEnabled());
    EXPECT_TRUE(bar->trashButton()->isEnabled());
    bar->trashButton()->click();
    EXPECT_TRUE(s.rig.store->events().isEmpty());
    EXPECT_FALSE(bar->trashButton()->isEnabled());
    EXPECT_TRUE(bar->countLabel()->isHidden());
}

TEST(EventListView, EmptyStates)
{
    // The headline depends only on whether any history exists. Guidance shows only for an empty
    // history, and the show-panel button only while the panel is collapsed.
    const struct {
        const char* name;
        bool history;
        bool panelShown;
        QString headline;
        bool guidance;
        bool showPanelButton;
    } cases[] = {
        {"empty history, panel shown", false, true, "暂无事件", true, false},
        {"empty history, panel collapsed", false, false, "暂无事件", true, true},
        {"no match, panel shown", true, true, "当前过滤条件下没有事件", false, false},
        {"no match, panel collapsed", true, false, "当前过滤条件下没有事件", false, true},
    };
    for (const auto& c : cases) {
        Screen s;
        if (c.history) {
            s.offer(s.add("前门"), kMotion);
            // A Tamper filter matches no Motion event, which gives the no-match state.
            s.view->filterBar()->setFilter({std::nullopt, {CameraEventKind::Tamper}, false});
        }
        // The view is shown first because isVisible is false for any widget whose window is
        // hidden.
        s.view->show();
        s.view->setShowChannelStatus(c.panelShown);
        EventEmptyState* empty = s.view->emptyState();
        EXPECT_TRUE(empty->isVisible()) << c.name;
        EXPECT_FALSE(s.view->list()->isVisible()) << c.name;
        EXPECT_EQ(empty->headline()->text(), c.headline) << c.name;
        EXPECT_EQ(empty->guidance()->isVisible(), c.guidance) << c.name;
        EXPECT_EQ(empty->showPanelButton()->isVisible(), c.showPanelButton) << c.name;
        EXPECT_EQ(s.view->panel()->isVisible(), c.panelShown) << c.name;
        if (c.showPanelButton) {
            empty->showPanelButton()->click();
            EXPECT_TRUE(s.view->panel()->isVisible()) << c.name;
            EXPECT_FALSE(empty->showPanelButton()->isVisible()) << c.name;
        }
    }
}

TEST(EventListView, RowClickMarksReadThenOpensTheMomentOfAnExistingDevice)
{
    Screen s;
    CameraDevice front = s.add("前门");
    const CameraDevice gone = s.add("旧");
    const CameraEvent goneEvent = s.offer(gone, kPeople);
    const CameraEvent event = s.offer(front, kMotion);
    // The device is renamed after its event was recorded, so the opened moment must carry the
    // renamed record.
    front.name = "正门";  // the current record is handed over, not the one of the event
    s.devices->update(front);
    s.devices->remove(gone.id);

    // Row 0 is the newest event, the front door's Motion event.
    s.view->openRow(0);
    EXPECT_TRUE(s.rig.store->events()[0].acknowledged);
    ASSERT_EQ(s.openedMoments.size(), 1);
    EXPECT_EQ(s.openedMoments[0].first.name, "正门");
    EXPECT_EQ(s.openedMoments[0].second, event.timestamp);

    // Row 1 belongs to the removed device. It is still marked read, but no moment opens, so the
    // count stays at one.
    s.view->openRow(1);
    EXPECT_TRUE(s.rig.store->events()[1].acknowledged);
    EXPECT_EQ(s.rig.store->events()[1].id, goneEvent.id);
    EXPECT_EQ(s.openedMoments.size(), 1);
}

TEST(EventListView, ContextMenuEntries)
{
    Screen s;
    const CameraDevice front = s.add("前门");
    const CameraDevice gone = s.add("旧");
    s.offer(gone, kPeople);
    s.offer(front, kMotion);
    s.devices->remove(gone.id);

    // Each menu is held in a unique_ptr so it is deleted when replaced or when the test ends.
    std::unique_ptr<QMenu> menu(s.view->contextMenuFor(0, nullptr));
    EXPECT_EQ(menuTexts(menu.get()), QStringList({"标记已读", "查看实时画面", "—", "复制主题"}));
    menuAction(menu.get(), "标记已读")->trigger();
    EXPECT_TRUE(s.rig.store->events()[0].acknowledged);
    // The menu is rebuilt after marking read; an event that is already read offers no "标记已读"
    // entry.
    menu.reset(s.view->contextMenuFor(0, nullptr));
    EXPECT_EQ(menuTexts(menu.get()), QStringList({"查看实时画面", "—", "复制主题"}));
    menuAction(menu.get(), "查看实时画面")->trigger();
    ASSERT_EQ(s.openedDevices.size(), 1);
    EXPECT_EQ(s.openedDevices[0].id, front.id);
    menuAction(menu.get(), "复制主题")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kMotion);

    std::unique_ptr<QMenu> goneMenu(s.view->contextMenuFor(1, nullptr));
    // For an event whose device was removed, the live-view entry opens nothing.
    menuAction(goneMenu.get(), "查看实时画面")->trigger();
    EXPECT_EQ(s.openedDevices.size(), 1);
    EXPECT_TRUE(s.openedMoments.isEmpty());
}

TEST(EventListView, DetailsAreSortedByKeyAndJoinedWithTwoSpaces)
{
    // Pairs are sorted by key and joined with two spaces. Markup is kept verbatim, and an empty
    // map gives an empty string.
    EXPECT_EQ(cameraEventDetailText({{"State", "true"}, {"Rule", "R1"}}), "Rule=R1  State=true");
    EXPECT_EQ(cameraEventDetailText({{"Rule", "<b>R1</b>"}}), "Rule=<b>R1</b>");
    EXPECT_EQ(cameraEventDetailText({}), "");
}

TEST(EventListView, AlertAndSoundSwitches)
{
    Screen s;
    auto* bar = s.view->filterBar();
    // The settings file lives in the rig's data directory. Each sync() before a read picks up what
    // the store has written.
    QSettings settings(s.rig.data.path() + "/settings.ini", QSettings::IniFormat);
    EXPECT_EQ(bar->alertToggle()->text(), "告警");
    EXPECT_EQ(bar->alertToggle()->property("symbol").toString(), "bell");
    EXPECT_EQ(bar->alertToggle()->toolTip(), "静音后仍然记录事件，只是不弹提示横幅、不响铃");
    // Muting flips the store flag, persists "EventAlertMuted" and swaps the toggle's text and
    // symbol.
    bar->alertToggle()->click();
    EXPECT_TRUE(s.rig.store->muted());
    settings.sync();
    EXPECT_TRUE(settings.value("EventAlertMuted").toBool());
    EXPECT_EQ(bar->alertToggle()->text(), "已静音");
    EXPECT_EQ(bar->alertToggle()->property("symbol").toString(), "bell.slash");
    bar->alertToggle()->click();
    EXPECT_FALSE(s.rig.store->muted());

    EXPECT_EQ(bar->soundButton()->property("symbol").toString(), "speaker.wave.2");
    EXPECT_EQ(bar->soundButton()->toolTip(), "关闭提示音");
    bar->soundButton()->click();
    EXPECT_FALSE(s.rig.store->soundEnabled());
    settings.sync();
    EXPECT_FALSE(settings.value("EventAlertSound").toBool());
    EXPECT_EQ(bar->soundButton()->property("symbol").toString(), "speaker.slash");
    EXPECT_EQ(bar->soundButton()->toolTip(), "开启提示音");
    // A change made elsewhere shows too.
    s.rig.store->setSoundEnabled(true);
    EXPECT_EQ(bar->soundButton()->toolTip(), "关闭提示音");
}

TEST(EventListView, OnlyActiveBoxHidesEndedEvents)
{
    Screen s;
    const CameraDevice front = s.add("前门");
    s.offer(front, kMotion, true);
    s.offer(front, kMotion, false);
    // Of the two Motion events, only the active one remains once the box is checked.
    s.view->filterBar()->onlyActiveBox()->click();
    EXPECT_EQ(s.view->model()->rows().size(), 1);
    EXPECT_TRUE(s.view->model()->rows()[0].active);
}

}  // namespace
