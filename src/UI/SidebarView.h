#pragma once

#include "UI/MainNavigation.h"

#include <QWidget>

#include <functional>

class DeviceStore;
class QListWidget;
class QListWidgetItem;

// The window's left column: the four screen entries, then the configured devices.
// Clicking a device selects it; the entries run the window's navigation actions.
class SidebarView : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> monitor;
        std::function<void()> events;
        std::function<void()> playback;
        std::function<void()> analysis;
        std::function<void(const std::optional<QUuid>&)> select;
    };

    SidebarView(DeviceStore* store, Actions actions, QWidget* parent = nullptr);

    // Redraws the checkmarks, the device rows and the selection from the window's state.
    void refresh(const NavigationState& state);

private:
    void itemClicked(QListWidgetItem* item);

    DeviceStore* m_store;
    Actions m_actions;
    QListWidget* m_list;
    bool m_refreshing = false;
};
