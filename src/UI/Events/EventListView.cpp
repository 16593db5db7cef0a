/*
 * Assembles the event list page and wires its parts together. The filter bar's filterChanged
 * drives the model's setFilter. Model resets and store changes run refresh, which updates the
 * bar's counts, shows or hides the channel panel and its divider, and switches the stack between
 * the list and the empty state. Device store changes feed both the bar's picker and the panel. Row
 * clicks and the context menu go through openRow and contextMenuFor, which mark events read in the
 * store and call the two callbacks given at construction.
 */
#include "UI/Events/EventListView.h"

#include "Devices/DeviceStore.h"
#include "Events/EventMonitor.h"
#include "Events/EventStore.h"
#include "Onvif/CapabilityStore.h"
#include "UI/Common/Divider.h"
#include "UI/Events/ChannelStatusPanel.h"
#include "UI/Events/EventEmptyState.h"
#include "UI/Events/EventFilterBar.h"
#include "UI/Events/EventRowAnchor.h"
#include "UI/Events/EventRowDelegate.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

EventListView::EventListView(DeviceStore* store, OpenEventMoment onOpenEventMoment, OpenDevice onOpenDevice,
                             QWidget* parent)
    : EventListView(store, EventStore::shared(), EventMonitor::shared(), CapabilityStore::shared(),
                    std::move(onOpenEventMoment), std::move(onOpenDevice), parent)
{
}

// The store pointer may be null. The list then has no devices, and rows can still be marked read
// but open nothing.
EventListView::EventListView(DeviceStore* store, EventStore& events, EventMonitor& monitor,
                             CapabilityStore& capabilities, OpenEventMoment onOpenEventMoment,
                             OpenDevice onOpenDevice, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_events(events)
    , m_onOpenEventMoment(std::move(onOpenEventMoment))
    , m_onOpenDevice(std::move(onOpenDevice))
    , m_model(new EventListModel(events, this))
    , m_filterBar(new EventFilterBar(events, this))
    , m_panel(new ChannelStatusPanel(monitor, capabilities, this))
    , m_panelDivider(horizontalDivider(this))
    , m_stack(new QStackedWidget(this))
    , m_list(new QListView(m_stack))
    , m_empty(new EventEmptyState(m_stack))
{
    setObjectName(QStringLiteral("eventListView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_filterBar);
    column->addWidget(horizontalDivider(this));
    column->addWidget(m_panel);
    column->addWidget(m_panelDivider);
    column->addWidget(m_stack, 1);

    m_list->setObjectName(QStringLiteral("eventRows"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new EventRowDelegate(m_list));
    m_list->setUniformItemSizes(false);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setSpacing(2);
    new EventRowAnchor(m_list, m_model);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);

    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { openRow(index.row()); });
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_list->indexAt(at);
        // A right-click on empty space below the rows opens no menu.
        if (!index.isValid())
            return;
        QMenu* menu = contextMenuFor(index.row(), this);
        // popup() does not block, so the menu deletes itself once it is closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    connect(m_filterBar, &EventFilterBar::filterChanged, m_model, &EventListModel::setFilter);
    connect(m_model, &QAbstractItemModel::modelReset, this, &EventListView::refresh);
    // The model connected to this same signal earlier, in its constructor, so it updates its rows
    // first and refresh sees the new row count.
    connect(&m_events, &EventStore::eventsChanged, this, &EventListView::refresh);
    connect(m_panel, &ChannelStatusPanel::collapseRequested, this, [this] { setShowChannelStatus(false); });
    connect(m_empty, &EventEmptyState::showPanelRequested, this, [this] { setShowChannelStatus(true); });
    if (m_store)
        connect(m_store, &DeviceStore::devicesChanged, this, &EventListView::devicesChanged);
    devicesChanged();
    refresh();
}

void EventListView::devicesChanged()
{
    const QList<CameraDevice> devices = m_store ? m_store->devices() : QList<CameraDevice>{};
    m_filterBar->setDevices(devices);
    m_panel->setDevices(devices);
}

void EventListView::setShowChannelStatus(bool show)
{
    m_showChannelStatus = show;
    refresh();
}

void EventListView::refresh()
{
    const qsizetype total = m_model->totalCount();
    // The counts come from the whole history, so they stay the same whichever filter is on.
    m_filterBar->refresh(total, m_model->unreadCount());
    m_panel->setVisible(m_showChannelStatus);
    m_panelDivider->setVisible(m_showChannelStatus);
    const bool empty = m_model->rowCount() == 0;
    // total == 0 decides between "no events yet" with guidance and "the filters hide everything".
    // The panel flag hides the empty state's button while the panel is already shown.
    m_empty->present(total == 0, m_showChannelStatus);
    m_stack->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty) : m_list);
}

std::optional<CameraDevice> EventListView::deviceOf(const CameraEvent& event) const
{
    if (!m_store)
        return std::nullopt;
    // A linear lookup by id. An event from a device no longer in the store finds nothing, so
    // nothing is opened for it.
    for (const CameraDevice& device : m_store->devices()) {
        if (device.id == event.deviceID)
            return device;
    }
    return std::nullopt;
}

void EventListView::openRow(int row)
{
    // Rows outside 0 to rowCount() - 1 are ignored, so a row of -1 from an invalid index does
    // nothing.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Copied, so it stays valid if marking the event read changes the model's rows.
    const CameraEvent event = m_model->eventAt(row);
    m_events.markRead(event);
    if (const std::optional<CameraDevice> device = deviceOf(event); device && m_onOpenEventMoment)
        m_onOpenEventMoment(*device, event.timestamp);
}

QMenu* EventListView::contextMenuFor(int row, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // An out-of-range row still gets a menu, just an empty one, so the caller always has a menu to
    // show or delete.
    if (row < 0 || row >= m_model->rowCount())
        return menu;
    const CameraEvent event = m_model->eventAt(row);
    // Only unread events offer "标记已读". Each action captures its own copy of the event, so it acts
    // on that event even if the rows shift while the menu is open.
    if (!event.acknowledged)
        connect(menu->addAction(QStringLiteral("标记已读")), &QAction::triggered, this,
                [this, event] { m_events.markRead(event); });
    connect(menu->addAction(QStringLiteral("查看实时画面")), &QAction::triggered, this, [this, event] {
        if (const std::optional<CameraDevice> device = deviceOf(event); device && m_onOpenDevice)
            m_onOpenDevice(*device);
    });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("复制主题")), &QAction::triggered, this, [topic = event.topic] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(topic);
    });
    return menu;
}
