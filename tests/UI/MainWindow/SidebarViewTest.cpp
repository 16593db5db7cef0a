/*
 * Drives a real SidebarView over a DeviceStore kept in a temporary folder, with its actions and
 * DeviceServices replaced by lambdas that append lines to one journal. A devicesChanged handler
 * adds the store's names to the same journal, so the tests can check the order of service calls
 * against the moment the list changed. Deleting must stop, purge and forget a device before the
 * store changes and the selection is cleared. A reprobe's completion restarts events only for a
 * device still present and enabled. Other tests check that rows follow the store, that 20000
 * devices need no widget per row, and that the delegate's marks stand out on a selected row.
 */
#include "Devices/DeviceStore.h"
#include "UI/MainWindow/SidebarDelegate.h"
#include "UI/MainWindow/SidebarListModel.h"
#include "UI/MainWindow/SidebarView.h"
#include "support/UiFixtures.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QMenu>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A sidebar over a private store whose event and capability services write what they
// are asked into one journal, beside the store's own list changes.
class SidebarFixture : public testing::Test {
protected:
    // The store is made first because the view is given its raw pointer; members are destroyed in
    // reverse order, so the sidebar goes before the store and the folder after both.
    void SetUp() override
    {
        store.reset(uitest::makeStore(dir));
        SidebarView::Actions actions;
        actions.monitor = actions.events = actions.playback = actions.analysis = [] {};
        // Acts as the window would: records the choice, stores it in state and refreshes the
        // sidebar so its selection follows; nullopt is journaled as "deselect".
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
        // The probe never finishes by itself: its context and callback are parked in probes so a
        // test decides when it completes and after which store changes.
        services.reprobe = [this](const CameraDevice& d, QObject* context, std::function<void()> done) {
            journal << QStringLiteral("probe ") + d.name;
            probes.push_back({QPointer<QObject>(context), std::move(done)});
        };
        sidebar->setServices(services);
        // Connected after the services and before any device is added, so each store change
        // appears as "list …" with the names in store order.
        QObject::connect(store.get(), &DeviceStore::devicesChanged, [this] {
            QStringList names;
            for (const CameraDevice& d : store->devices())
                names << d.name;
            journal << QStringLiteral("list ") + names.join(u',');
        });
        sidebar->show();
    }

    // Registers the name for journal lookups before adding, then refreshes the view with the
    // current state.
    CameraDevice add(const QString& deviceName)
    {
        CameraDevice device = uitest::makeDevice(deviceName);
        names.insert(device.id, deviceName);
        store->add(device);
        sidebar->refresh(state);
        return device;
    }

    // Ids never passed through add() show as "?".
    QString name(const QUuid& id) const { return names.value(id, QStringLiteral("?")); }

    // Searches only from the first device row, so an entry with the same title cannot match;
    // returns an invalid index when no device has the name.
    QModelIndex rowOf(const QString& deviceName) const
    {
        SidebarListModel* model = sidebar->model();
        for (int i = model->firstDeviceRow(); i < model->rowCount(); ++i) {
            if (model->row(i).title == deviceName)
                return model->index(i);
        }
        return {};
    }
    // Emits clicked directly, so no geometry, focus or mouse handling is involved.
    void click(const QModelIndex& index) { emit sidebar->list()->clicked(index); }
    void addToSelection(const QModelIndex& index)
    {
        sidebar->list()->selectionModel()->select(index, QItemSelectionModel::Select);
    }

    // Every use also checks the menu layout: edit, reprobe, a separator (listed as "—"), delete;
    // then it triggers each action whose text matches item.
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
    click(rowOf(QStringLiteral("B")));
    journal.clear();

    // B was selected by the click, so removing it ends with "deselect", and all three service
    // calls come before "list A,C".
    menu(b, QStringLiteral("删除"));
    EXPECT_EQ(journal, (QStringList{"stop B", "purge B", "forget B", "list A,C", "deselect"}));
    EXPECT_FALSE(rowOf(QStringLiteral("B")).isValid());

    // A second store opened on the same folder shows the removal was written to disk.
    std::unique_ptr<DeviceStore> reopened(uitest::makeStore(dir));
    ASSERT_EQ(reopened->devices().size(), 2) << "the removal is saved";
}

// The selection is gained in the order B, D, A, yet forgetting must run in list order A, B, D.
TEST_F(SidebarFixture, DeleteKeyForgetsEachSelectedDeviceInListOrderBeforeTheListChanges)
{
    for (const char* n : {"A", "B", "C", "D"})
        add(QString::fromLatin1(n));
    state.selectedDevice = names.key(QStringLiteral("B"));
    sidebar->refresh(state);
    addToSelection(rowOf(QStringLiteral("D")));
    addToSelection(rowOf(QStringLiteral("A")));
    journal.clear();

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(sidebar->list(), &press);

    // Only the first nine entries are checked in order; several "list" lines may follow, but the
    // last one must leave only C.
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
    // Each probe's context is the store, so its callback is tied to the store's lifetime rather
    // than the view's.
    EXPECT_EQ(probes[0].first, store.get()) << "the probe is tied to the window's store, not the sidebar";

    CameraDevice renamed = kept;
    renamed.name = QStringLiteral("kept, renamed");
    store->update(renamed);
    store->remove(deleted.id);
    CameraDevice off = disabled;
    off.enabled = false;
    store->update(off);
    journal.clear();
    // Completes all three probes after the changes: the deleted and disabled devices get nothing.
    for (auto& [context, done] : probes)
        done();

    // "stop kept" uses the name recorded at add(), while the start receives the store's current
    // copy, hence the new name.
    EXPECT_EQ(journal, (QStringList{"stop kept", "start kept, renamed"}));
}

TEST_F(SidebarFixture, RowsFollowTheStoreAndTheHintOpensTheScanSheet)
{
    CameraDevice bare = uitest::makeDevice(QStringLiteral("无密码"));
    bare.password.clear();
    names.insert(bare.id, bare.name);
    store->add(bare);
    sidebar->refresh(state);
    const QModelIndex row = rowOf(QStringLiteral("无密码"));
    ASSERT_TRUE(row.isValid());
    // makeDevice gives an ONVIF device, and the cleared password alone marks the credentials
    // missing.
    EXPECT_TRUE(sidebar->model()->row(row.row()).missingCredentials);
    EXPECT_EQ(sidebar->model()->row(row.row()).protocol, QStringLiteral("ONVIF"));

    click(row);
    EXPECT_EQ(journal.constLast(), QStringLiteral("select 无密码"));
    std::unique_ptr<QMenu> menu(sidebar->contextMenu(bare.id));
    // The first menu action is "编辑…", which calls the edit action with the device.
    menu->actions().first()->trigger();
    EXPECT_EQ(journal.constLast(), QStringLiteral("edit 无密码"));
}

// A list far beyond any home: the rows are drawn from the model as they scroll into view,
// with no widget per device, and the window's selection finds its row.
TEST_F(SidebarFixture, AVeryLongListIsShownWithoutAWidgetPerDevice)
{
    // The store is reloaded from a devices.json written in one go, so all 20000 devices arrive at
    // once.
    constexpr int kDevices = 20000;
    QJsonArray records;
    QUuid middle;
    for (int i = 0; i < kDevices; ++i) {
        CameraDevice device = uitest::makeDevice(QStringLiteral("摄像头 %1").arg(i));
        if (i == kDevices / 2)
            middle = device.id;
        records.append(device.toJson());
    }
    QFile file(dir.filePath(QStringLiteral("devices.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(records).toJson(QJsonDocument::Compact));
    file.close();
    store.reset(uitest::makeStore(dir));
    SidebarView::Actions actions;
    // The new view gets no services and the journal handler stays on the old store, so this test
    // checks only rows and selection.
    actions.monitor = actions.events = actions.playback = actions.analysis = actions.scan = [] {};
    actions.select = [](const std::optional<QUuid>&) {};
    actions.edit = [](const CameraDevice&) {};
    sidebar = std::make_unique<SidebarView>(store.get(), nullptr, std::move(actions));
    sidebar->show();
    state.selectedDevice = middle;
    sidebar->refresh(state);

    SidebarListModel* model = sidebar->model();
    // Row count is the fixed rows plus one per device, and the header just above the first device
    // row counts all 20000.
    ASSERT_EQ(model->rowCount(), model->firstDeviceRow() + kDevices);
    EXPECT_EQ(model->row(model->firstDeviceRow() - 1).title, QStringLiteral("设备 (%1)").arg(kDevices));
    // Fewer than 40 child widgets shows rows are painted from the model, not built as widgets.
    EXPECT_LT(sidebar->findChildren<QWidget*>().size(), 40);
    const QModelIndexList selected = sidebar->list()->selectionModel()->selectedIndexes();
    // refresh selects exactly the middle device's row, index 10000, even though it lies far below
    // the visible rows.
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(model->row(selected[0].row()).title, QStringLiteral("摄像头 %1").arg(kDevices / 2));
}

// On the highlight of a selected row, the icon and the marks are drawn in a colour that
// stands out from it.
TEST(SidebarDelegate, MarksStayVisibleOnASelectedRow)
{
    CameraDevice device = uitest::makeDevice(QStringLiteral("门口"));
    OnvifCapabilities probed;
    probed.services = {{"http://www.onvif.org/ver20/ptz/wsdl", "http://c/ptz", "2"},
                       {"http://www.onvif.org/ver10/events/wsdl", "http://c/ev", "2"}};
    probed.ptzConfigurations = {"c"};
    SidebarListModel model;
    model.setDevices({device});
    model.setCapabilities({{device.id, probed}});
    const QModelIndex index = model.index(0);
    const SidebarRow row = model.row(0);
    ASSERT_TRUE(row.ptzMark && row.eventMark);

    QListView view;
    SidebarDelegate delegate;
    QStyleOptionViewItem option;
    option.initFrom(&view);
    // Selected and active, so the delegate paints over the active highlight colour read on the
    // next line.
    option.state = QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_Active;
    option.rect = QRect(QPoint(0, 0), QSize(220, delegate.sizeHint(option, index).height()));
    const QColor highlight = option.palette.color(QPalette::Active, QPalette::Highlight);
    // Filling with the highlight first means a piece painted in that colour, or not painted at
    // all, leaves no pixel counted.
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    image.fill(highlight);
    {
        // The painter lives in its own scope so painting ends before the pixels are read.
        QPainter painter(&image);
        delegate.paint(&painter, option, index);
    }
    using What = SidebarDelegate::Piece::What;
    // layout with the same row, rect and font as paint gives the rects to inspect; only the icon
    // and the two marks are checked.
    for (const SidebarDelegate::Piece& piece : SidebarDelegate::layout(row, option.rect, option.font)) {
        if (piece.what != What::Icon && piece.what != What::PTZ && piece.what != What::Events)
            continue;
        int standingOut = 0;
        for (int y = piece.rect.top(); y <= piece.rect.bottom(); ++y) {
            for (int x = piece.rect.left(); x <= piece.rect.right(); ++x) {
                const QColor pixel(image.pixel(x, y));
                // A pixel counts when its lightness differs from the highlight's by more than 60,
                // e.g. 200 against 120; a piece needs more than five such pixels.
                standingOut += std::abs(pixel.lightness() - highlight.lightness()) > 60 ? 1 : 0;
            }
        }
        EXPECT_GT(standingOut, 5) << "piece " << static_cast<int>(piece.what) << " vanished into the highlight";
    }
}

}  // namespace
