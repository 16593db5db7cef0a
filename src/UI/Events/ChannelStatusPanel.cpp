#include "UI/Events/ChannelStatusPanel.h"

#include "Events/EventMonitor.h"
#include "Onvif/CapabilityStore.h"
#include "UI/Common/SheetStyle.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/Events/EventLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using EventLook::Style;
using State = EventMonitor::SubscriptionState;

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

// One line at most: the text is cut with "…" to the room the row gives it.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(QString text, QWidget* parent)
        : QLabel(parent)
        , m_full(std::move(text))
    {
        setTextFormat(Qt::PlainText);
        setToolTip(m_full);
        setMinimumWidth(20);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        QLabel::setText(m_full);
    }
    QString fullText() const { return m_full; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_full) + 2, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {20, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
        QLabel::resizeEvent(event);
    }

private:
    QString m_full;
};

QLabel* chip(const QString& text, const QColor& color, QWidget* parent)
{
    QLabel* label = plainLabel(text, Style::Caption2, color, parent);
    QColor fill = color;
    fill.setAlphaF(0.15);
    label->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: 7px;"
                                        " padding: 1px 5px; }")
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alpha()));
    return label;
}

}  // namespace

ChannelStatusPanel::ChannelStatusPanel(EventMonitor& monitor, CapabilityStore& capabilities, QWidget* parent)
    : QFrame(parent)
    , m_monitor(monitor)
    , m_capabilities(capabilities)
    , m_rows(new QVBoxLayout)
{
    setObjectName(QStringLiteral("channelStatusPanel"));
    setAutoFillBackground(true);
    QPalette background = palette();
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

    connect(&m_monitor, &EventMonitor::statesChanged, this, &ChannelStatusPanel::redraw);
    connect(&m_capabilities, &CapabilityStore::capabilitiesChanged, this, &ChannelStatusPanel::redraw);
    redraw();
}

void ChannelStatusPanel::setDevices(const QList<CameraDevice>& devices)
{
    m_devices = devices;
    redraw();
}

void ChannelStatusPanel::redraw()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    bool any = false;
    for (const CameraDevice& device : std::as_const(m_devices)) {
        if (!isOnvif(device))
            continue;
        any = true;
        QWidget* row = channelRow(device);
        m_rows->addWidget(row);
        row->show();  // at once: a layout would show it only on the next turn of the event loop
    }
    if (!any) {
        QLabel* none = plainLabel(QStringLiteral("暂无可订阅事件的 ONVIF 设备"), Style::Caption, EventLook::secondary(), this);
        none->setObjectName(QStringLiteral("noOnvifDevices"));
        m_rows->addWidget(none);
        none->show();
    }
}

QWidget* ChannelStatusPanel::channelRow(const CameraDevice& device)
{
    const State state = m_monitor.states().value(device.id);
    const EventLook::PhaseLook look = EventLook::phaseLook(state.phase);

    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("channelRow"));
    row->setProperty("deviceID", device.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);

    auto* symbol = new QLabel(row);
    symbol->setObjectName(QStringLiteral("phaseSymbol"));
    symbol->setPixmap(SymbolIcon::tinted(look.symbol, 12, look.color));
    symbol->setProperty("symbol", look.symbol);
    symbol->setProperty("color", look.color);
    symbol->setFixedWidth(14);
    symbol->setAlignment(Qt::AlignCenter);
    line->addWidget(symbol);

    auto* name = new ElidedLabel(device.displayName(), row);
    name->setObjectName(QStringLiteral("deviceName"));
    name->setFont(EventLook::font(Style::Caption, font()));
    line->addWidget(name);

    QLabel* phase = chip(State::phaseLabel(state.phase), look.color, row);
    phase->setObjectName(QStringLiteral("phaseChip"));
    line->addWidget(phase);

    if (state.received >= 1) {
        QLabel* received = plainLabel(QStringLiteral("累计 %1 条").arg(state.received), Style::Caption2,
                                      EventLook::secondary(), row);
        received->setObjectName(QStringLiteral("received"));
        line->addWidget(received);
    }
    if (state.reconnects >= 1) {
        QLabel* reconnects = plainLabel(QStringLiteral("重连 %1 次").arg(state.reconnects), Style::Caption2,
                                        SheetStyle::kOrange, row);
        reconnects->setObjectName(QStringLiteral("reconnects"));
        line->addWidget(reconnects);
    }
    if (!state.detail.isEmpty()) {
        auto* detail = new ElidedLabel(state.detail, row);
        detail->setObjectName(QStringLiteral("detail"));
        detail->setFont(EventLook::font(Style::Caption2, font()));
        QPalette dim = detail->palette();
        dim.setColor(QPalette::WindowText, EventLook::secondary());
        detail->setPalette(dim);
        line->addWidget(detail, 1);
    }
    line->addStretch(1);

    const auto capability = m_capabilities.capabilities().constFind(device.id);
    if (capability != m_capabilities.capabilities().constEnd() && !capability->eventTopics.isEmpty()) {
        auto* topics = new QToolButton(row);
        topics->setObjectName(QStringLiteral("topicsMenu"));
        topics->setAutoRaise(true);
        topics->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        topics->setIcon(SymbolIcon::icon(QStringLiteral("list.bullet")));
        topics->setText(QStringLiteral("%1 类").arg(capability->eventTopics.size()));
        topics->setFont(EventLook::font(Style::Caption2, font()));
        topics->setToolTip(QStringLiteral("查看设备声明的事件主题清单"));
        topics->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(topics);
        menu->addAction(QStringLiteral("设备声明支持以下事件类型"))->setEnabled(false);
        menu->addSeparator();
        for (const QString& topic : capability->eventTopics) {
            // "&" would otherwise mark a shortcut: the topic is shown as the camera sent it.
            QString text = topic;
            menu->addAction(text.replace(u'&', QStringLiteral("&&")));
        }
        topics->setMenu(menu);
        line->addWidget(topics);
    }

    auto* again = new QPushButton(QStringLiteral("重订阅"), row);
    again->setObjectName(QStringLiteral("resubscribe"));
    again->setFont(EventLook::font(Style::Caption, font()));
    connect(again, &QPushButton::clicked, this, [this, device] { resubscribe(device); });
    line->addWidget(again);
    return row;
}

void ChannelStatusPanel::resubscribe(const CameraDevice& device)
{
    m_monitor.stop(device.id);
    m_monitor.start(device);
}

void ChannelStatusPanel::resubscribeAll()
{
    const QList<CameraDevice> devices = m_devices;
    for (const CameraDevice& device : devices) {
        if (isOnvif(device))
            resubscribe(device);
    }
}
