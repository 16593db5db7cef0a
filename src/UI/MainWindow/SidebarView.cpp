#include "UI/MainWindow/SidebarView.h"

#include "Devices/DeviceStore.h"
#include "Events/EventStore.h"
#include "Onvif/CapabilityStore.h"
#include "Playback/RecordingLibrary.h"
#include "UI/MainWindow/SidebarDelegate.h"
#include "UI/MainWindow/SidebarListModel.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QVBoxLayout>

#include <functional>

namespace {

using Kind = SidebarRow::Kind;

// The navigation entry of the screen the window shows, in the window's precedence.
std::optional<Kind> shownEntry(const NavigationState& state)
{
    if (state.showEvents)
        return Kind::Events;
    if (state.showPlayback)
        return Kind::Playback;
    if (state.showAnalysis)
        return Kind::Analysis;
    if (state.showMonitor)
        return Kind::Monitor;
    return std::nullopt;
}

bool isDeviceRow(const QModelIndex& index)
{
    return index.isValid() && index.data(SidebarListModel::KindRole).toInt() == static_cast<int>(Kind::Device);
}

// The list as the keyboard drives it: a plain arrow key onto a device selects that
// device, as a click does; onto a screen entry or the discovery hint it only marks the
// row, which Return then opens like a click. Shift and Ctrl keep the list's own ways
// of growing a selection or moving the mark alone.
class SidebarList : public QListView {
public:
    std::function<void(const QModelIndex&)> onChosen;  // what a click on the row does

    using QListView::QListView;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
            onChosen(currentIndex());
            event->accept();
            return;
        }
        const QModelIndex before = currentIndex();
        QListView::keyPressEvent(event);
        if (plainMove(event) && currentIndex() != before && isDeviceRow(currentIndex()))
            onChosen(currentIndex());
    }

    // Home, End and the Page keys aim at a row by its place, which may be a section
    // title no one can choose: they land on the nearest row that can be chosen, ahead
    // in the key's direction, or else behind.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        const QModelIndex target = QListView::moveCursor(action, modifiers);
        if (!target.isValid() || (model()->flags(target) & Qt::ItemIsEnabled))
            return target;
        const bool up = action == MoveUp || action == MovePrevious || action == MovePageUp || action == MoveHome
                        || action == MoveLeft;
        for (const int step : {up ? -1 : 1, up ? 1 : -1}) {
            for (int row = target.row() + step; row >= 0 && row < model()->rowCount(); row += step) {
                const QModelIndex candidate = model()->index(row, 0);
                if (model()->flags(candidate) & Qt::ItemIsEnabled)
                    return candidate;
            }
        }
        return currentIndex();
    }

    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override
    {
        if (event && event->type() == QEvent::KeyPress && plainMove(static_cast<const QKeyEvent*>(event))
            && !isDeviceRow(index))
            return QItemSelectionModel::NoUpdate;
        return QListView::selectionCommand(index, event);
    }

private:
    static bool plainMove(const QKeyEvent* event)
    {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        default:
            return false;
        }
    }
};

}  // namespace

SidebarView::SidebarView(DeviceStore* store, RecordingLibrary* recordings, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_recordings(recordings)
    , m_actions(std::move(actions))
    , m_model(new SidebarListModel(this))
    , m_list(new SidebarList(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SidebarDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setMouseTracking(true);
    // Laid out in batches from the event loop, so even a very long list never holds the
    // window up; the rows on screen come first.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(2000);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, &SidebarView::rowClicked);
    static_cast<SidebarList*>(m_list)->onChosen = [this](const QModelIndex& index) { rowClicked(index); };
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_list->indexAt(at);
        if (!index.isValid() || index.data(SidebarListModel::KindRole).toInt() != static_cast<int>(Kind::Device))
            return;
        QMenu* menu = contextMenu(index.data(SidebarListModel::DeviceIDRole).toUuid());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    // What the window does not redraw the sidebar for.
    connect(m_store, &DeviceStore::discoveredChanged, this, &SidebarView::redraw);
    connect(m_store, &DeviceStore::isScanningChanged, this, &SidebarView::redraw);
    connect(&CapabilityStore::shared(), &CapabilityStore::capabilitiesChanged, this,
            [this] { m_model->setCapabilities(CapabilityStore::shared().capabilities()); });
    connect(&EventStore::shared(), &EventStore::mutedChanged, this, &SidebarView::redraw);
    connect(&EventStore::shared(), &EventStore::eventsChanged, this, &SidebarView::redraw);
    m_model->setCapabilities(CapabilityStore::shared().capabilities());
}

SidebarInputs SidebarView::inputs() const
{
    SidebarInputs in;
    in.navigation = m_state;
    in.devices = m_store->devices();
    in.discoveredCount = m_store->discovered().size();
    in.isScanning = m_store->isScanning();
    in.unreadCount = SidebarModel::unreadCount(EventStore::shared().events());
    in.muted = EventStore::shared().muted();
    in.clipCount = m_recordings ? m_recordings->clips().size() : 0;
    return in;
}

void SidebarView::refresh(const NavigationState& state)
{
    m_state = state;
    redraw();
}

void SidebarView::redraw()
{
    m_model->setDevices(m_store->devices());
    m_model->setTopRows(SidebarModel::topRows(inputs()));
    syncSelection();
}

QSet<QUuid> SidebarView::selectedDevices() const
{
    QSet<QUuid> selected;
    for (const QModelIndex& index : m_list->selectionModel()->selectedIndexes()) {
        if (index.data(SidebarListModel::KindRole).toInt() == static_cast<int>(Kind::Device))
            selected.insert(index.data(SidebarListModel::DeviceIDRole).toUuid());
    }
    return selected;
}

// Keeps a multiple selection the user made around the window's selected device;
// otherwise the window's selection wins. The list's current row, which the style marks,
// is the selected device's or else the entry of the screen shown, whoever navigated.
void SidebarView::syncSelection()
{
    QItemSelectionModel* selection = m_list->selectionModel();
    const std::optional<QUuid>& wanted = m_state.selectedDevice;
    const std::optional<int> row = wanted ? m_model->rowOfDevice(*wanted) : std::nullopt;
    const std::optional<Kind> entry = shownEntry(m_state);
    const std::optional<int> current = row ? row : entry ? m_model->rowOfKind(*entry) : std::nullopt;
    // Moved only when the window's target changes (or the row is gone), so the arrow keys
    // still walk the list between two navigations.
    const QString target = row ? QStringLiteral("device ") + wanted->toString()
                               : entry ? QStringLiteral("entry %1").arg(int(*entry)) : QString();
    if (target != m_currentTarget || !selection->currentIndex().isValid()) {
        m_currentTarget = target;
        selection->setCurrentIndex(current ? m_model->index(*current) : QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    if (row && selection->isSelected(m_model->index(*row)))
        return;
    if (!row) {
        selection->clearSelection();
        return;
    }
    selection->select(m_model->index(*row), QItemSelectionModel::ClearAndSelect);
}

void SidebarView::rowClicked(const QModelIndex& index)
{
    switch (static_cast<Kind>(index.data(SidebarListModel::KindRole).toInt())) {
    case Kind::Monitor: m_actions.monitor(); break;
    case Kind::Events: m_actions.events(); break;
    case Kind::Playback: m_actions.playback(); break;
    case Kind::Analysis: m_actions.analysis(); break;
    case Kind::DiscoveryHint: m_actions.scan(); break;
    case Kind::Device: m_actions.select(index.data(SidebarListModel::DeviceIDRole).toUuid()); break;
    case Kind::Header: break;
    }
}

QMenu* SidebarView::contextMenu(const QUuid& deviceID)
{
    auto* menu = new QMenu(this);
    auto device = [this, deviceID]() -> std::optional<CameraDevice> {
        for (const CameraDevice& d : m_store->devices()) {
            if (d.id == deviceID)
                return d;
        }
        return std::nullopt;
    };
    menu->addAction(QStringLiteral("编辑…"), this, [this, device] {
        if (const auto d = device())
            m_actions.edit(*d);
    });
    menu->addAction(QStringLiteral("重新探测能力"), this, [this, device] {
        if (const auto d = device())
            DeviceActions::reprobe(*m_store, m_services, *d);
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("删除"), this, [this, deviceID] { deleteDevice(deviceID); });
    return menu;
}

void SidebarView::deleteDevice(const QUuid& deviceID)
{
    DeviceActions::deleteDevice(*m_store, m_services, deviceID);
    if (m_state.selectedDevice == deviceID)
        m_actions.select(std::nullopt);
}

void SidebarView::deleteSelected()
{
    const QSet<QUuid> chosen = selectedDevices();
    QList<qsizetype> positions;
    const QList<CameraDevice>& devices = m_store->devices();
    for (qsizetype i = 0; i < devices.size(); ++i) {
        if (chosen.contains(devices[i].id))
            positions << i;
    }
    if (positions.isEmpty())
        return;
    DeviceActions::deleteRows(*m_store, m_services, positions);
    if (m_state.selectedDevice && chosen.contains(*m_state.selectedDevice))
        m_actions.select(std::nullopt);
}

bool SidebarView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            deleteSelected();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
