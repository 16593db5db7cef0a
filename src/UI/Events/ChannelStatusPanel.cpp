/*
 * Keeps one ChannelRow per ONVIF device in the panel's column, following the device list from
 * setDevices(), the monitor's subscription states and the capability store's declared topics. A
 * change from any of the three runs redraw(), which reuses rows by device id, creates rows for new
 * devices, moves rows to match the device list's order and deletes rows whose device is gone. The
 * resubscribe actions restart a subscription through the monitor by stopping and then starting it.
 */
#include "UI/Events/ChannelStatusPanel.h"

#include "Events/EventMonitor.h"
#include "Onvif/CapabilityStore.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/Events/ChannelRow.h"
#include "UI/Events/EventLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using EventLook::Style;

bool isOnvif(const CameraDevice& device)
{
    return device.protocolType == CameraDevice::ProtocolType::Onvif;
}

QLabel* plainLabel(const QString& text, Style style, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(EventLook::font(style, parent->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

}  // namespace

ChannelStatusPanel::ChannelStatusPanel(EventMonitor& monitor, CapabilityStore& capabilities, QWidget* parent)
    : QFrame(parent)
    , m_monitor(monitor)
    , m_capabilities(capabilities)
    , m_rows(new QVBoxLayout)
    , m_none(plainLabel(QStringLiteral("暂无可订阅事件的 ONVIF 设备"), Style::Caption, EventLook::secondary(), this))
{
    setObjectName(QStringLiteral("channelStatusPanel"));
    setAutoFillBackground(true);
    QPalette background = palette();
    // Auto-fill paints the panel with the palette's Base colour in place of the usual window
    // colour.
    background.setColor(QPalette::Window, palette().color(QPalette::Base));
    setPalette(background);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    QLabel* title = plainLabel(QStringLiteral("事件订阅通道"), Style::Caption, palette().color(QPalette::WindowText), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* all = new QPushButton(QStringLiteral("全部重订阅"), this);
    all->setObjectName(QStringLiteral("resubscribeAll"));
    all->setFont(EventLook::font(Style::Caption, font()));
    connect(all, &QPushButton::clicked, this, &ChannelStatusPanel::resubscribeAll);
    auto* collapse = new QToolButton(this);
    collapse->setObjectName(QStringLiteral("collapsePanel"));
    collapse->setIcon(SymbolIcon::icon(QStringLiteral("chevron.up")));
    collapse->setProperty("symbol", QStringLiteral("chevron.up"));
    collapse->setToolTip(QStringLiteral("收起通道状态"));
    connect(collapse, &QToolButton::clicked, this, &ChannelStatusPanel::collapseRequested);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(all);
    header->addWidget(collapse);
    column->addLayout(header);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    column->addLayout(m_rows);
    m_none->setObjectName(QStringLiteral("noOnvifDevices"));
    column->addWidget(m_none);

    connect(&m_monitor, &EventMonitor::statesChanged, this, &ChannelStatusPanel::redraw);
    connect(&m_capabilities, &CapabilityStore::capabilitiesChanged, this, &ChannelStatusPanel::redraw);
    // Drawing once here shows the empty notice before setDevices() is ever called.
    redraw();
}

void ChannelStatusPanel::setDevices(const QList<CameraDevice>& devices)
{
    m_devices = devices;
    redraw();
}

void ChannelStatusPanel::redraw()
{
    QList<ChannelRow*> kept;
    int index = 0;
    // Non-ONVIF devices are skipped, so index counts only the rows shown, and rows follow the
    // order of m_devices.
    for (const CameraDevice& device : std::as_const(m_devices)) {
        if (!isOnvif(device))
            continue;
        ChannelRow* row = m_rowByDevice.value(device.id);
        if (!row) {
            row = new ChannelRow(this);
            connect(row, &ChannelRow::resubscribeRequested, this, &ChannelStatusPanel::resubscribe);
            m_rowByDevice.insert(device.id, row);
        }
        // A device with no capability entry gets an empty topic list, which hides its topics
        // button; a device the monitor does not know gets a default-constructed state.
        const auto capability = m_capabilities.capabilities().constFind(device.id);
        const QStringList topics =
            capability != m_capabilities.capabilities().constEnd() ? capability->eventTopics : QStringList{};
        row->present(device, m_monitor.states().value(device.id), topics);
        // Only a row out of place moves: when A,B becomes B,A, B moves from 1 to 0 and A is then
        // already at 1; a new row has index -1 and is inserted.
        if (m_rows->indexOf(row) != index) {
            m_rows->removeWidget(row);
            m_rows->insertWidget(index, row);
        }
        row->setVisible(true);  // at once: a layout would show it only on the next turn of the event loop
        kept << row;
        ++index;
    }
    for (auto it = m_rowByDevice.begin(); it != m_rowByDevice.end();) {
        if (kept.contains(it.value())) {
            ++it;
            continue;
        }
        // The row is hidden at once because deleteLater() waits for the event loop; erase()
        // returns the next entry, so the loop stays valid while it removes entries.
        it.value()->hide();
        it.value()->deleteLater();
        it = m_rowByDevice.erase(it);
    }
    m_none->setVisible(kept.isEmpty());
}

void ChannelStatusPanel::resubscribe(const CameraDevice& device)
{
    m_monitor.stop(device.id);
    m_monitor.start(device);
}

void ChannelStatusPanel::resubscribeAll()
{
    // A copy is walked, so a change to m_devices during the restarts, through any signal they
    // cause, cannot disturb the loop.
    const QList<CameraDevice> devices = m_devices;
    for (const CameraDevice& device : devices) {
        if (isOnvif(device))
            resubscribe(device);
    }
}
