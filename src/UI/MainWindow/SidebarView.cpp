#include "UI/MainWindow/SidebarView.h"

#include "Events/EventStore.h"
#include "Onvif/CapabilityStore.h"
#include "Devices/DeviceStore.h"
#include "Playback/RecordingLibrary.h"
#include "UI/Common/SheetStyle.h"
#include "UI/Common/SymbolIcon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSet>
#include <QVBoxLayout>

namespace {

enum Role { KindRole = Qt::UserRole, DeviceRole };
using Kind = SidebarRow::Kind;
using Trailing = SidebarRow::Trailing;
using SheetStyle::Size;

constexpr int kIconSize = 16;
constexpr int kMarkSize = 11;

QColor accent(const QWidget* widget)
{
    return widget->palette().color(QPalette::Highlight);
}

QLabel* trailingMark(const SidebarRow& row, QWidget* parent)
{
    switch (row.trailing) {
    case Trailing::None: return nullptr;
    case Trailing::Checkmark: {
        QLabel* mark = SymbolIcon::label(QStringLiteral("checkmark"), kMarkSize, parent);
        mark->setObjectName(QStringLiteral("checkmark"));
        return mark;
    }
    case Trailing::Badge: {
        QLabel* badge = SheetStyle::text(row.trailingText, Size::Caption2, parent, true);
        badge->setStyleSheet(QStringLiteral("QLabel { color: white; font-weight: bold; background: %1;"
                                            " border-radius: 7px; padding: 1px 5px; }")
                                 .arg(SheetStyle::kRed.name()));
        badge->setObjectName(QStringLiteral("badge"));
        return badge;
    }
    case Trailing::Count:
    case Trailing::Text: {
        QLabel* text = SheetStyle::secondary(row.trailingText, Size::Caption2, parent);
        text->setWordWrap(false);
        text->setObjectName(QStringLiteral("trailingText"));
        return text;
    }
    }
    return nullptr;
}

// The symbol in a label tinted with the accent colour, named for tests by its symbol.
QLabel* tintedIcon(const QString& symbol, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcon::tinted(symbol, size, color));
    label->setProperty("symbol", symbol);
    return label;
}

}  // namespace

SidebarView::SidebarView(DeviceStore* store, RecordingLibrary* recordings, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_recordings(recordings)
    , m_actions(std::move(actions))
    , m_list(new QListWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::itemClicked, this, &SidebarView::itemClicked);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QListWidgetItem* item = m_list->itemAt(at);
        if (!item || item->data(KindRole).toInt() != static_cast<int>(Kind::Device))
            return;
        QMenu* menu = contextMenu(item->data(DeviceRole).toUuid());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    // What the window does not redraw the sidebar for.
    connect(m_store, &DeviceStore::discoveredChanged, this, &SidebarView::redraw);
    connect(m_store, &DeviceStore::isScanningChanged, this, &SidebarView::redraw);
    connect(&CapabilityStore::shared(), &CapabilityStore::capabilitiesChanged, this, &SidebarView::redraw);
    connect(&EventStore::shared(), &EventStore::mutedChanged, this, &SidebarView::redraw);
    connect(&EventStore::shared(), &EventStore::eventsChanged, this, &SidebarView::redraw);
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
    in.capabilities = CapabilityStore::shared().capabilities();
    return in;
}

void SidebarView::refresh(const NavigationState& state)
{
    m_state = state;
    redraw();
}

void SidebarView::redraw()
{
    QList<SidebarRow> rows = SidebarModel::rows(inputs());
    if (rows != m_rows) {
        m_rows = std::move(rows);
        rebuild();
    }
    syncSelection();
}

void SidebarView::rebuild()
{
    m_refreshing = true;
    m_list->clear();
    for (const SidebarRow& row : std::as_const(m_rows)) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(KindRole, static_cast<int>(row.kind));
        if (row.kind == Kind::Header) {
            item->setText(row.title);
            item->setFlags(Qt::NoItemFlags);
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
            continue;
        }
        item->setFlags(row.kind == Kind::Device ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
        item->setData(DeviceRole, row.deviceID);
        item->setToolTip(row.tooltip);
        QWidget* widget = rowWidget(row);
        item->setSizeHint(widget->sizeHint());
        m_list->setItemWidget(item, widget);
    }
    m_refreshing = false;
}

// Keeps a multiple selection the user made around the window's selected device;
// otherwise the window's selection wins.
void SidebarView::syncSelection()
{
    m_refreshing = true;
    QSet<QUuid> selected;
    for (const QListWidgetItem* item : m_list->selectedItems())
        selected.insert(item->data(DeviceRole).toUuid());
    const bool keepList = m_state.selectedDevice && selected.contains(*m_state.selectedDevice);
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        if (item->data(KindRole).toInt() != static_cast<int>(Kind::Device))
            continue;
        const QUuid id = item->data(DeviceRole).toUuid();
        item->setSelected(keepList ? selected.contains(id) : m_state.selectedDevice == id);
    }
    m_refreshing = false;
}

QWidget* SidebarView::rowWidget(const SidebarRow& row)
{
    auto* widget = new QWidget;
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(4, 3, 4, 3);
    line->setSpacing(6);
    // The title is the row's first label: it names the row.
    QLabel* title = SheetStyle::text(row.title, Size::Caption, widget, true);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(QFont());
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QColor tint = row.alertTint ? SheetStyle::kRed : accent(widget);
    line->addWidget(tintedIcon(row.icon, kIconSize, tint, widget), 0, Qt::AlignVCenter);

    if (row.kind != Kind::Device) {
        line->addWidget(title, 1);
        if (row.kind == Kind::DiscoveryHint)
            SheetStyle::setColor(title, accent(widget));
        if (QLabel* mark = trailingMark(row, widget))
            line->addWidget(mark);
        return widget;
    }

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(title);
    auto* marks = new QHBoxLayout;
    marks->setSpacing(4);
    QLabel* protocol = SheetStyle::secondary(row.protocol, Size::Caption2, widget);
    protocol->setObjectName(QStringLiteral("protocol"));
    marks->addWidget(protocol);
    if (row.missingCredentials) {
        marks->addWidget(tintedIcon(QStringLiteral("key.slash"), kMarkSize, SheetStyle::kOrange, widget));
        QLabel* missing = SheetStyle::text(QStringLiteral("缺凭据"), Size::Caption2, widget, true);
        missing->setObjectName(QStringLiteral("missingCredentials"));
        SheetStyle::setColor(missing, SheetStyle::kOrange);
        marks->addWidget(missing);
    }
    if (row.ptzMark) {
        QLabel* ptz = tintedIcon(QStringLiteral("move.3d"), kMarkSize, accent(widget), widget);
        ptz->setToolTip(QStringLiteral("支持云台控制"));
        marks->addWidget(ptz);
    }
    if (row.eventMark) {
        QLabel* bell = tintedIcon(QStringLiteral("bell"), kMarkSize, accent(widget), widget);
        bell->setToolTip(QStringLiteral("支持事件上报"));
        marks->addWidget(bell);
    }
    marks->addStretch();
    column->addLayout(marks);
    line->addLayout(column, 1);
    return widget;
}

void SidebarView::itemClicked(QListWidgetItem* item)
{
    if (m_refreshing)
        return;
    switch (static_cast<Kind>(item->data(KindRole).toInt())) {
    case Kind::Monitor: m_actions.monitor(); break;
    case Kind::Events: m_actions.events(); break;
    case Kind::Playback: m_actions.playback(); break;
    case Kind::Analysis: m_actions.analysis(); break;
    case Kind::DiscoveryHint: m_actions.scan(); break;
    case Kind::Device: m_actions.select(item->data(DeviceRole).toUuid()); break;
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
    QSet<QUuid> chosen;
    for (const QListWidgetItem* item : m_list->selectedItems()) {
        if (item->data(KindRole).toInt() == static_cast<int>(Kind::Device))
            chosen.insert(item->data(DeviceRole).toUuid());
    }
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
