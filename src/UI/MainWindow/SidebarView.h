#pragma once

#include "UI/DeviceSheets/DeviceActions.h"
#include "UI/MainWindow/MainNavigation.h"
#include "UI/MainWindow/SidebarModel.h"

#include <QSet>
#include <QWidget>

#include <functional>

class DeviceStore;
class QListView;
class QMenu;
class QModelIndex;
class RecordingLibrary;
class SidebarListModel;

// The window's left column: the four screen entries, the discovery hint, then the
// configured devices with their marks. Clicking a device selects it; each device has a
// menu to edit, re-probe or delete it, and Delete removes every selected device. A list
// view over a model draws the rows, so a list of any length opens at once.
class SidebarView : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> monitor;
        std::function<void()> events;
        std::function<void()> playback;
        std::function<void()> analysis;
        std::function<void(const std::optional<QUuid>&)> select;
        std::function<void(const CameraDevice&)> edit;
        std::function<void()> scan;
    };

    SidebarView(DeviceStore* store, RecordingLibrary* recordings, Actions actions, QWidget* parent = nullptr);

    // Redraws the checkmarks, the device rows and the selection from the window's state.
    void refresh(const NavigationState& state);

    QListView* list() const { return m_list; }
    SidebarListModel* model() const { return m_model; }
    // The device's menu: "编辑…", "重新探测能力", "删除". The caller owns it.
    QMenu* contextMenu(const QUuid& deviceID);
    void deleteDevice(const QUuid& deviceID);
    void deleteSelected();

    void setServices(DeviceServices services) { m_services = std::move(services); }

private:
    void redraw();
    void syncSelection();
    void rowClicked(const QModelIndex& index);
    bool eventFilter(QObject* watched, QEvent* event) override;
    SidebarInputs inputs() const;
    QSet<QUuid> selectedDevices() const;

    DeviceStore* m_store;
    RecordingLibrary* m_recordings;
    Actions m_actions;
    DeviceServices m_services = DeviceServices::shared();
    SidebarListModel* m_model;
    QListView* m_list;
    NavigationState m_state;
    QString m_currentTarget;  // what the list's current row was last set to mark
};
