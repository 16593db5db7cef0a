/*
 * Builds the row of filter and history controls above the event list and keeps two kinds of state
 * apart. The filter is owned here. Each widget edit goes through changeFilter, which copies
 * m_filter, applies the edit and hands the copy to setFilter. There an unchanged filter stops, the
 * widgets are resynced under signal blockers, and filterChanged is emitted. The mute and sound
 * switches and the two history buttons own nothing: they write to the store, and showSwitches
 * redraws them from the store's change signals.
 */
#include "UI/Events/EventFilterBar.h"

#include "Events/EventStore.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/Events/EventLook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

constexpr int kPickerMaxWidth = 200;
constexpr int kKindMenuMaxWidth = 160;

}  // namespace

EventFilterBar::EventFilterBar(EventStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_devices(new QComboBox(this))
    , m_kinds(new QToolButton(this))
    , m_kindMenu(new QMenu(m_kinds))
    , m_onlyActive(new QCheckBox(QStringLiteral("仅进行中"), this))
    , m_count(new QLabel(this))
    , m_alert(new QToolButton(this))
    , m_sound(new QToolButton(this))
    , m_markAll(new QPushButton(QStringLiteral("全部已读"), this))
    , m_trash(new QToolButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);

    m_devices->setObjectName(QStringLiteral("devicePicker"));
    auto* devicesTitle = new QLabel(QStringLiteral("设备"), this);
    devicesTitle->setBuddy(m_devices);
    m_devices->setMaximumWidth(kPickerMaxWidth);
    m_devices->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires only for a user's choice, not for the setCurrentIndex calls in setDevices,
    // so rebuilding the picker never edits the filter. Row 0, "全部设备", carries no data, so its
    // invalid QVariant turns into no device filter.
    connect(m_devices, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_devices->itemData(index);
        changeFilter([&](EventListModel::Filter& f) {
            f.device = id.isValid() ? std::optional<QUuid>(id.toUuid()) : std::nullopt;
        });
    });

    m_kinds->setObjectName(QStringLiteral("kindMenuButton"));
    m_kinds->setIcon(SymbolIcon::icon(QStringLiteral("line.3.horizontal.decrease.circle")));
    m_kinds->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_kinds->setPopupMode(QToolButton::InstantPopup);
    m_kinds->setMaximumWidth(kKindMenuMaxWidth);
    // The menu is parented to this button and is cleared and refilled by rebuildKindMenu whenever
    // the filter changes.
    m_kinds->setMenu(m_kindMenu);

    m_onlyActive->setObjectName(QStringLiteral("onlyActive"));
    connect(m_onlyActive, &QCheckBox::toggled, this,
            [this](bool on) { changeFilter([&](EventListModel::Filter& f) { f.onlyActive = on; }); });

    m_count->setObjectName(QStringLiteral("countText"));
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(EventLook::font(EventLook::Style::Caption, font()));
    QPalette dim = m_count->palette();
    dim.setColor(QPalette::WindowText, EventLook::secondary());
    m_count->setPalette(dim);

    m_alert->setObjectName(QStringLiteral("alertToggle"));
    m_alert->setCheckable(true);
    m_alert->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_alert->setToolTip(QStringLiteral("静音后仍然记录事件，只是不弹提示横幅、不响铃"));
    // Checked means muted. The store's mutedChanged then calls showSwitches, which restores the
    // check under a blocker, so that echo does not call setMuted again.
    connect(m_alert, &QToolButton::toggled, this, [this](bool muted) { m_store.setMuted(muted); });

    m_sound->setObjectName(QStringLiteral("soundButton"));
    // Not checkable: each click flips the store's value, and showSwitches redraws the icon on
    // soundEnabledChanged.
    connect(m_sound, &QToolButton::clicked, this, [this] { m_store.setSoundEnabled(!m_store.soundEnabled()); });

    m_markAll->setObjectName(QStringLiteral("markAllRead"));
    connect(m_markAll, &QPushButton::clicked, this, [this] { m_store.markAllRead(); });

    m_trash->setObjectName(QStringLiteral("trashButton"));
    m_trash->setIcon(SymbolIcon::icon(QStringLiteral("trash")));
    m_trash->setToolTip(QStringLiteral("清空全部事件记录"));
    connect(m_trash, &QToolButton::clicked, this, [this] { m_store.clear(); });

    // The title sits close to its picker, as a form label does.
    auto* devicesPair = new QHBoxLayout;
    devicesPair->setSpacing(6);
    devicesPair->addWidget(devicesTitle);
    devicesPair->addWidget(m_devices);
    row->addLayout(devicesPair);
    row->addWidget(m_kinds);
    row->addWidget(m_onlyActive);
    row->addStretch(1);
    row->addWidget(m_count);
    row->addWidget(m_alert);
    row->addWidget(m_sound);
    row->addWidget(m_markAll);
    row->addWidget(m_trash);

    connect(&m_store, &EventStore::mutedChanged, this, &EventFilterBar::showSwitches);
    connect(&m_store, &EventStore::soundEnabledChanged, this, &EventFilterBar::showSwitches);
    // Sets the initial state: the switches come from the store, the kind menu and label come from
    // the default filter, and the picker holds only "全部设备" until devices arrive.
    showSwitches();
    rebuildKindMenu();
    setDevices({});
}

// Edits start from the current filter, so each control changes only its own field. For example,
// ticking "仅进行中" keeps the chosen device and kinds.
void EventFilterBar::changeFilter(const std::function<void(EventListModel::Filter&)>& change)
{
    EventListModel::Filter next = m_filter;
    change(next);
    setFilter(next);
}

void EventFilterBar::setFilter(const EventListModel::Filter& filter)
{
    // A filter equal to the current one changes no widget and emits nothing.
    if (filter == m_filter)
        return;
    m_filter = filter;
    {
        // Blocked so that matching the box to an external filter does not run its toggled handler
        // and re-enter changeFilter.
        const QSignalBlocker block(m_onlyActive);
        m_onlyActive->setChecked(filter.onlyActive);
    }
    // Refilling the picker from the kept device list reselects the entry for the new device
    // filter.
    setDevices(m_deviceList);
    rebuildKindMenu();
    emit filterChanged(m_filter);
}

void EventFilterBar::setDevices(const QList<CameraDevice>& devices)
{
    m_deviceList = devices;
    const QSignalBlocker block(m_devices);
    m_devices->clear();
    m_devices->addItem(QStringLiteral("全部设备"));
    // Each device's id is stored as item data, which findData below matches against the filter's
    // device.
    for (const CameraDevice& device : devices)
        m_devices->addItem(device.displayName(), device.id);
    // A filter on a removed device stays in force; the picker then shows no entry.
    m_devices->setCurrentIndex(m_filter.device ? m_devices->findData(*m_filter.device) : 0);
}

void EventFilterBar::rebuildKindMenu()
{
    // The label counts the selected kinds: with Motion and People selected it reads "已选 2 类". An
    // empty set means no kind filter, so it reads "全部类型".
    m_kinds->setText(m_filter.kinds.isEmpty() ? QStringLiteral("全部类型")
                                              : QStringLiteral("已选 %1 类").arg(m_filter.kinds.size()));
    m_kindMenu->clear();
    for (CameraEventKind kind : kAllCameraEventKinds) {
        QAction* toggle = m_kindMenu->addAction(SymbolIcon::icon(cameraEventKindSymbolName(kind)),
                                                cameraEventKindLabel(kind));
        toggle->setCheckable(true);
        // The check is set before the toggled connection is made, so restoring the check marks
        // emits nothing into changeFilter.
        toggle->setChecked(m_filter.kinds.contains(kind));
        connect(toggle, &QAction::toggled, this, [this, kind](bool on) {
            changeFilter([&](EventListModel::Filter& f) {
                if (on)
                    f.kinds.insert(kind);
                else
                    f.kinds.remove(kind);
            });
        });
    }
    // The clear entry is offered only when a kind filter exists, since an empty set already means
    // every kind.
    if (!m_filter.kinds.isEmpty()) {
        m_kindMenu->addSeparator();
        QAction* clear = m_kindMenu->addAction(QStringLiteral("清除类型过滤"));
        connect(clear, &QAction::triggered, this,
                [this] { changeFilter([](EventListModel::Filter& f) { f.kinds.clear(); }); });
    }
}

// Redraws both switches from the store alone, so the result is the same whichever change signal,
// or the constructor, calls it.
void EventFilterBar::showSwitches()
{
    const bool muted = m_store.muted();
    {
        const QSignalBlocker block(m_alert);
        m_alert->setChecked(muted);
    }
    m_alert->setText(muted ? QStringLiteral("已静音") : QStringLiteral("告警"));
    m_alert->setIcon(SymbolIcon::icon(muted ? QStringLiteral("bell.slash") : QStringLiteral("bell")));
    m_alert->setProperty("symbol", muted ? QStringLiteral("bell.slash") : QStringLiteral("bell"));
    const bool sound = m_store.soundEnabled();
    const QString speaker = sound ? QStringLiteral("speaker.wave.2") : QStringLiteral("speaker.slash");
    m_sound->setIcon(SymbolIcon::icon(speaker));
    m_sound->setProperty("symbol", speaker);
    m_sound->setToolTip(sound ? QStringLiteral("关闭提示音") : QStringLiteral("开启提示音"));
}

void EventFilterBar::refresh(qsizetype total, qsizetype unread)
{
    // With total 5 and unread 0, the label reads "共 5 条 · 未读 0", "全部已读" is disabled and the trash
    // stays enabled. A total of 0 hides the label and disables both buttons.
    m_count->setVisible(total > 0);
    m_count->setText(QStringLiteral("共 %1 条 · 未读 %2").arg(total).arg(unread));
    m_markAll->setEnabled(unread > 0);
    m_trash->setEnabled(total > 0);
}
