#pragma once

#include "Core/CameraDevice.h"
#include "UI/Events/EventListModel.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class CapabilityStore;
class ChannelStatusPanel;
class DeviceStore;
class EventEmptyState;
class EventFilterBar;
class EventMonitor;
class EventStore;
class QFrame;
class QListView;
class QMenu;
class QStackedWidget;

// The camera-event list: filter bar, the channel status panel, and the history through
// the filters (or the empty state). A click opens the event's moment in playback; the
// context menu can open the device's live picture.
class EventListView : public QWidget {
    Q_OBJECT

public:
    using OpenEventMoment = std::function<void(const CameraDevice& device, const QDateTime& time)>;
    using OpenDevice = std::function<void(const CameraDevice& device)>;

    // Observes the shared event store, event monitor and capability store.
    EventListView(DeviceStore* store, OpenEventMoment onOpenEventMoment, OpenDevice onOpenDevice,
                  QWidget* parent = nullptr);
    EventListView(DeviceStore* store, EventStore& events, EventMonitor& monitor, CapabilityStore& capabilities,
                  OpenEventMoment onOpenEventMoment, OpenDevice onOpenDevice, QWidget* parent = nullptr);

    EventListModel* model() const { return m_model; }
    EventFilterBar* filterBar() const { return m_filterBar; }
    ChannelStatusPanel* panel() const { return m_panel; }
    EventEmptyState* emptyState() const { return m_empty; }
    QListView* list() const { return m_list; }

    bool showChannelStatus() const { return m_showChannelStatus; }
    void setShowChannelStatus(bool show);

    // Row actions, as a click and the context menu run them.
    void openRow(int row);
    QMenu* contextMenuFor(int row, QWidget* parent);

private:
    void devicesChanged();
    void refresh();
    std::optional<CameraDevice> deviceOf(const CameraEvent& event) const;

    DeviceStore* m_store;
    EventStore& m_events;
    OpenEventMoment m_onOpenEventMoment;
    OpenDevice m_onOpenDevice;
    bool m_showChannelStatus = true;

    EventListModel* m_model;
    EventFilterBar* m_filterBar;
    ChannelStatusPanel* m_panel;
    QFrame* m_panelDivider;
    QStackedWidget* m_stack;
    QListView* m_list;
    EventEmptyState* m_empty;
};
