#pragma once

#include "UI/MainWindow/SidebarModel.h"

#include <QAbstractListModel>
#include <QHash>

#include <optional>

// The sidebar's rows for a list view: the few rows above the devices are kept, a device's
// row is made only when the view asks for it, so a list of any length costs no more than
// the rows on screen. Changes keep the view's selection where they can.
class SidebarListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { KindRole = Qt::UserRole, DeviceIDRole };

    using QAbstractListModel::QAbstractListModel;

    // The rows above the devices, ending with the "设备 (n)" header.
    void setTopRows(QList<SidebarRow> rows);
    // The devices in list order. The list the model already shows (the same shared data)
    // costs nothing; a list of the same length updates its rows in place.
    void setDevices(const QList<CameraDevice>& devices);
    void setCapabilities(const QHash<QUuid, OnvifCapabilities>& capabilities);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    SidebarRow row(int position) const;
    int firstDeviceRow() const { return static_cast<int>(m_top.size()); }
    std::optional<int> rowOfDevice(const QUuid& deviceID) const;
    std::optional<int> rowOfKind(SidebarRow::Kind kind) const;

private:
    void devicesUpdated();

    QList<SidebarRow> m_top;
    QList<CameraDevice> m_devices;
    QHash<QUuid, OnvifCapabilities> m_capabilities;
    mutable QHash<QUuid, int> m_positions;  // built on first use after a change
    mutable bool m_positionsKnown = false;
};
