/*
 * Fills a list widget with bold headers, navigation entries and one two-line row per device,
 * tagging each item with a kind, and a device id for devices, in custom data roles. refresh()
 * rebuilds the whole list from a NavigationState and the store's current devices. itemClicked()
 * reads the kind back and calls the matching function from the Actions given at construction. A
 * flag raised for the length of refresh() makes any click that arrives meanwhile do nothing.
 */
#include "UI/SidebarView.h"

#include "Model/DeviceStore.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// The kind sits at Qt::UserRole and the device id one role above it.
enum Role { KindRole = Qt::UserRole, DeviceRole };
enum Kind { Header, Monitor, Events, Playback, Analysis, Device };

QListWidgetItem* header(const QString& text)
{
    auto* item = new QListWidgetItem(text);
    // No flags: a header can be neither selected nor enabled, and its kind falls to the default
    // case if a click still reaches itemClicked.
    item->setFlags(Qt::NoItemFlags);
    QFont font = item->font();
    font.setBold(true);
    item->setFont(font);
    item->setData(KindRole, Header);
    return item;
}

QListWidgetItem* entry(const QString& title, Kind kind, bool checked)
{
    // A checked entry gets two spaces and a check mark appended to its title, so the mark is part
    // of the text and is rebuilt on every refresh.
    auto* item = new QListWidgetItem(checked ? title + QStringLiteral("  ✓") : title);
    // Enabled but not selectable, so screen entries never show a selection highlight; only device
    // rows can.
    item->setFlags(Qt::ItemIsEnabled);
    item->setData(KindRole, kind);
    return item;
}

// A device row: the name on one line (elided), the protocol below it in small type.
QWidget* deviceRow(const QString& name, const QString& protocol)
{
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(4, 3, 4, 3);
    column->setSpacing(2);
    auto* title = new QLabel(row);
    title->setTextFormat(Qt::PlainText);
    // An ignored horizontal size policy keeps a long name from widening the row and so the list.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setText(name);
    auto* marks = new QLabel(protocol, row);
    QFont small = marks->font();
    // The protocol line uses four fifths of the label's point size, e.g. 10 pt becomes 8 pt;
    // disabling the label draws it in the palette's disabled colour.
    small.setPointSizeF(small.pointSizeF() * 0.8);
    marks->setFont(small);
    marks->setEnabled(false);
    column->addWidget(title);
    column->addWidget(marks);
    return row;
}

}  // namespace

SidebarView::SidebarView(DeviceStore* store, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_actions(std::move(actions))
    , m_list(new QListWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_list, &QListWidget::itemClicked, this, &SidebarView::itemClicked);
}

void SidebarView::refresh(const NavigationState& s)
{
    m_refreshing = true;
    m_list->clear();
    m_list->addItem(header(QStringLiteral("监控")));
    // Multi-view is checked only when monitoring is on and neither events nor playback is shown.
    m_list->addItem(entry(QStringLiteral("多画面监控"), Monitor, s.showMonitor && !s.showEvents && !s.showPlayback));
    m_list->addItem(entry(QStringLiteral("事件告警"), Events, s.showEvents));
    m_list->addItem(entry(QStringLiteral("录像回放"), Playback, s.showPlayback));
    m_list->addItem(entry(QStringLiteral("AI 事件分析"), Analysis, s.showAnalysis));
    const QList<CameraDevice>& devices = m_store->devices();
    m_list->addItem(header(QStringLiteral("设备 (%1)").arg(devices.size())));
    for (const CameraDevice& device : devices) {
        const QString protocol = CameraDevice::protocolRawValue(device.protocolType).toUpper();
        auto* item = new QListWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setData(KindRole, Device);
        item->setData(DeviceRole, device.id);
        QWidget* row = deviceRow(device.displayName(), protocol);
        // The item takes the row widget's size hint before the widget is set, since the list lays
        // rows out by the item's own size hint and would otherwise crop the two lines.
        item->setSizeHint(row->sizeHint());
        m_list->addItem(item);
        m_list->setItemWidget(item, row);
        // Only the row whose id equals the selected device is selected; a selection that matches
        // no device leaves every row unselected.
        if (s.selectedDevice == device.id)
            item->setSelected(true);
    }
    m_refreshing = false;
}

void SidebarView::itemClicked(QListWidgetItem* item)
{
    if (m_refreshing)
        return;
    switch (item->data(KindRole).toInt()) {
    case Monitor: m_actions.monitor(); break;
    case Events: m_actions.events(); break;
    case Playback: m_actions.playback(); break;
    case Analysis: m_actions.analysis(); break;
    case Device: m_actions.select(item->data(DeviceRole).toUuid()); break;
    default: break;
    }
}
