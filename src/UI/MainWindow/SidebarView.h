#pragma once

#include "UI/DeviceSheets/DeviceActions.h"
#include "UI/MainWindow/MainNavigation.h"
#include "UI/MainWindow/SidebarModel.h"

#include <QWidget>

#include <functional>

class DeviceStore;
class QListWidget;
class QListWidgetItem;
class QMenu;
class RecordingLibrary;

// The window's left column: the four screen entries, the discovery hint, then the
// configured devices with their marks. Clicking a device selects it; each device has a
// menu to edit, re-probe or delete it, and Delete removes every selected device.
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

    const QList<SidebarRow>& rows() const { return m_rows; }
    QListWidget* list() const { return m_list; }
    // The device's menu: "编辑…", "重新探测能力", "删除". The caller owns it.
    QMenu* contextMenu(const QUuid& deviceID);
    void deleteDevice(const QUuid& deviceID);
    void deleteSelected();

    void setServices(DeviceServices services) { m_services = std::move(services); }

private:
    void redraw();
    void rebuild();
    void syncSelection();
    QWidget* rowWidget(const SidebarRow& row);
    void itemClicked(QListWidgetItem* item);
    bool eventFilter(QObject* watched, QEvent* event) override;
    SidebarInputs inputs() const;

    DeviceStore* m_store;
    RecordingLibrary* m_recordings;
    Actions m_actions;
    DeviceServices m_services = DeviceServices::shared();
    QListWidget* m_list;
    NavigationState m_state;
    QList<SidebarRow> m_rows;
    bool m_refreshing = false;
};
