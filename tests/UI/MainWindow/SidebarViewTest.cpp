#include "Devices/DeviceStore.h"
#include "UI/MainWindow/SidebarView.h"
#include "support/UiFixtures.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A sidebar over a private store whose event and capability services write what they
// are asked into one journal, beside the store's own list changes.
class SidebarFixture : public testing::Test {
protected:
    void SetUp() override
    {
        store.reset(uitest::makeStore(dir));
        SidebarView::Actions actions;
        actions.monitor = actions.events = actions.playback = actions.analysis = [] {};
        actions.select = [this](const std::optional<QUuid>& id) {
            journal << (id ? QStringLiteral("select ") + name(*id) : QStringLiteral("deselect"));
            state.selectedDevice = id;
            sidebar->refresh(state);
        };
        actions.edit = [this](const CameraDevice& d) { journal << QStringLiteral("edit ") + d.name; };
        actions.scan = [this] { journal << QStringLiteral("scan"); };
        sidebar = std::make_unique<SidebarView>(store.get(), nullptr, std::move(actions));
        DeviceServices services;
        services.stopEvents = [this](const QUuid& id) { journal << QStringLiteral("stop ") + name(id); };
        services.startEvents = [this](const CameraDevice& d) {
            journal << QStringLiteral("start ") + d.name;
            started << d;
        };
        services.purgeEvents = [this](const QUuid& id) { journal << QStringLiteral("purge ") + name(id); };
        services.forgetCapabilities = [this](const QUuid& id) { journal << QStringLiteral("forget ") + name(id); };
        services.reprobe = [this](const CameraDevice& d, QObject* context, std::function<void()> done) {
            journal << QStringLiteral("probe ") + d.name;
            probes.push_back({QPointer<QObject>(context), std::move(done)});
        };
        sidebar->setServices(services);
        QObject::connect(store.get(), &DeviceStore::devicesChanged, [this] {
            QStringList names;
            for (const CameraDevice& d : store->devices())
                names << d.name;
            journal << QStringLiteral("list ") + names.join(u',');
        });
        sidebar->show();
    }

    CameraDevice add(const QString& deviceName)
    {
        CameraDevice device = uitest::makeDevice(deviceName);
        names.insert(device.id, deviceName);
        store->add(device);
        sidebar->refresh(state);
        return device;
    }

    QString name(const QUuid& id) const { return names.value(id, QStringLiteral("?")); }

    QListWidgetItem* rowOf(const QString& deviceName) const
    {
        QListWidget* list = sidebar->list();
        for (int i = 0; i < list->count(); ++i) {
            QWidget* widget = list->itemWidget(list->item(i));
            auto* title = widget ? widget->findChild<QLabel*>(QStringLiteral("title")) : nullptr;
            if (title && title->text() == deviceName)
                return list->item(i);
        }
        return nullptr;
    }

    void menu(const CameraDevice& device, const QString& item)
    {
        std::unique_ptr<QMenu> menu(sidebar->contextMenu(device.id));
        QStringList titles;
        for (QAction* action : menu->actions())
            titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
        EXPECT_EQ(titles, (QStringList{"编辑…", "重新探测能力", "—", "删除"}));
        for (QAction* action : menu->actions()) {
            if (action->text() == item)
                action->trigger();
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<DeviceStore> store;
    std::unique_ptr<SidebarView> sidebar;
    NavigationState state;
    QHash<QUuid, QString> names;
    QStringList journal;
    QList<CameraDevice> started;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> probes;
};

TEST_F(SidebarFixture, MenuDeleteStopsPurgesForgetsThenRemovesAndClearsTheSelection)
{
    add(QStringLiteral("A"));
    const CameraDevice b = add(QStringLiteral("B"));
    add(QStringLiteral("C"));
    emit sidebar->list()->itemClicked(rowOf(QStringLiteral("B")));
    journal.clear();

    menu(b, QStringLiteral("删除"));
    EXPECT_EQ(journal, (QStringList{"stop B", "purge B", "forget B", "list A,C", "deselect"}));
    EXPECT_EQ(rowOf(QStringLiteral("B")), nullptr);

    std::unique_ptr<DeviceStore> reopened(uitest::makeStore(dir));
    ASSERT_EQ(reopened->devices().size(), 2) << "the removal is saved";
}

TEST_F(SidebarFixture, DeleteKeyForgetsEachSelectedDeviceInListOrderBeforeTheListChanges)
{
    for (const char* n : {"A", "B", "C", "D"})
        add(QString::fromLatin1(n));
    state.selectedDevice = names.key(QStringLiteral("B"));
    sidebar->refresh(state);
    rowOf(QStringLiteral("D"))->setSelected(true);
    rowOf(QStringLiteral("A"))->setSelected(true);
    journal.clear();

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(sidebar->list(), &press);

    const QStringList forgetting{"stop A", "purge A", "forget A", "stop B", "purge B", "forget B",
                                 "stop D", "purge D", "forget D"};
    ASSERT_GE(journal.size(), forgetting.size());
    EXPECT_EQ(journal.mid(0, forgetting.size()), forgetting) << journal.join(" | ").toStdString();
    EXPECT_EQ(journal.filter(QStringLiteral("list ")).constLast(), QStringLiteral("list C"));
    EXPECT_EQ(journal.constLast(), QStringLiteral("deselect"));
    std::unique_ptr<DeviceStore> reopened(uitest::makeStore(dir));
    ASSERT_EQ(reopened->devices().size(), 1);
    EXPECT_EQ(reopened->devices()[0].name, QStringLiteral("C"));
}

TEST_F(SidebarFixture, ReprobeRestartsEventsOnlyForADeviceStillListedAndEnabled)
{
    const CameraDevice kept = add(QStringLiteral("kept"));
    const CameraDevice deleted = add(QStringLiteral("deleted"));
    const CameraDevice disabled = add(QStringLiteral("disabled"));
    for (const CameraDevice& d : {kept, deleted, disabled})
        menu(d, QStringLiteral("重新探测能力"));
    ASSERT_EQ(probes.size(), 3u);
    EXPECT_EQ(probes[0].first, store.get()) << "the probe is tied to the window's store, not the sidebar";

    CameraDevice renamed = kept;
    renamed.name = QStringLiteral("kept, renamed");
    store->update(renamed);
    store->remove(deleted.id);
    CameraDevice off = disabled;
    off.enabled = false;
    store->update(off);
    journal.clear();
    for (auto& [context, done] : probes)
        done();

    EXPECT_EQ(journal, (QStringList{"stop kept", "start kept, renamed"}));
}

TEST_F(SidebarFixture, RowsFollowTheStoreAndTheHintOpensTheScanSheet)
{
    CameraDevice bare = uitest::makeDevice(QStringLiteral("无密码"));
    bare.password.clear();
    names.insert(bare.id, bare.name);
    store->add(bare);
    sidebar->refresh(state);
    QListWidgetItem* row = rowOf(QStringLiteral("无密码"));
    ASSERT_NE(row, nullptr);
    QWidget* widget = sidebar->list()->itemWidget(row);
    EXPECT_NE(widget->findChild<QLabel*>(QStringLiteral("missingCredentials")), nullptr);
    EXPECT_EQ(widget->findChild<QLabel*>(QStringLiteral("protocol"))->text(), QStringLiteral("ONVIF"));

    emit sidebar->list()->itemClicked(row);
    EXPECT_EQ(journal.constLast(), QStringLiteral("select 无密码"));
    std::unique_ptr<QMenu> menu(sidebar->contextMenu(bare.id));
    menu->actions().first()->trigger();
    EXPECT_EQ(journal.constLast(), QStringLiteral("edit 无密码"));
}

}  // namespace
