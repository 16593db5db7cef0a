/*
 * Declares the filter bar, which owns an EventListModel::Filter, edits it from its own controls
 * and announces each change through filterChanged. It also keeps the device list it was last
 * given, so the picker can be rebuilt whenever the filter changes.
 */
#pragma once

#include "Core/CameraDevice.h"
#include "UI/Events/EventListModel.h"

#include <QWidget>

class EventStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

// The event list's top row: device picker, kind menu, "仅进行中", the counts, the alert
// and sound switches, "全部已读" and the trash button.
class EventFilterBar : public QWidget {
    Q_OBJECT

public:
    EventFilterBar(EventStore& store, QWidget* parent = nullptr);

    const EventListModel::Filter& filter() const { return m_filter; }
    // Adopts a filter from outside as well as from the bar's own edits; an equal filter is
    // ignored.
    void setFilter(const EventListModel::Filter& filter);
    void setDevices(const QList<CameraDevice>& devices);
    // Counts and enable states follow the history.
    void refresh(qsizetype total, qsizetype unread);

    QComboBox* devicePicker() const { return m_devices; }
    QToolButton* kindButton() const { return m_kinds; }
    QMenu* kindMenu() const { return m_kindMenu; }
    QCheckBox* onlyActiveBox() const { return m_onlyActive; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* alertToggle() const { return m_alert; }
    QToolButton* soundButton() const { return m_sound; }
    QPushButton* markAllReadButton() const { return m_markAll; }
    QToolButton* trashButton() const { return m_trash; }

signals:
    void filterChanged(const EventListModel::Filter& filter);

private:
    void rebuildKindMenu();
    void showSwitches();
    void changeFilter(const std::function<void(EventListModel::Filter&)>& change);

    // Held by reference, so the store must outlive the bar.
    EventStore& m_store;
    EventListModel::Filter m_filter;
    // A copy of the last setDevices list, which setFilter reuses to rebuild the picker.
    QList<CameraDevice> m_deviceList;
    QComboBox* m_devices;
    QToolButton* m_kinds;
    QMenu* m_kindMenu;
    QCheckBox* m_onlyActive;
    QLabel* m_count;
    QToolButton* m_alert;
    QToolButton* m_sound;
    QPushButton* m_markAll;
    QToolButton* m_trash;
};
