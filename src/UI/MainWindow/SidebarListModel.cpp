/*
 * Serves the sidebar list view from stored top rows followed by device rows, which
 * SidebarModel::deviceRow builds on each request from m_devices and m_capabilities. Row r at or
 * after firstDeviceRow() maps to m_devices[r - firstDeviceRow()]. Setters emit the narrowest
 * signals they can and reset only when the device count changes. Any change clears
 * m_positionsKnown, so rowOfDevice() rebuilds its id-to-row hash lazily.
 */
#include "UI/MainWindow/SidebarListModel.h"

// From 6 to 7 top rows this inserts row 5 (before - 1 to after - 2), and from 7 to 6 it removes
// row 5; afterwards every top row is reported changed because titles and trailings may also
// differ.
void SidebarListModel::setTopRows(QList<SidebarRow> rows)
{
    const int before = firstDeviceRow();
    const int after = static_cast<int>(rows.size());
    // Only the discovery hint comes and goes, just above the last top row (the header).
    if (before == 0) {
        beginInsertRows({}, 0, after - 1);
        m_top = std::move(rows);
        endInsertRows();
    } else if (after > before) {
        beginInsertRows({}, before - 1, after - 2);
        m_top = std::move(rows);
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, after - 1, before - 2);
        m_top = std::move(rows);
        endRemoveRows();
    } else if (rows != m_top) {
        m_top = std::move(rows);
    } else {
        return;
    }
    if (after > 0)
        emit dataChanged(index(0), index(after - 1));
    // Device row numbers depend on the top row count, so cached positions are stale.
    m_positionsKnown = false;
}

void SidebarListModel::setDevices(const QList<CameraDevice>& devices)
{
    if (devices.constData() == m_devices.constData() && devices.size() == m_devices.size())
        return;
    // An update in place keeps the view's selection, whereas a reset drops it.
    if (devices.size() == m_devices.size()) {
        m_devices = devices;
        devicesUpdated();
        return;
    }
    beginResetModel();
    m_devices = devices;
    m_positionsKnown = false;
    endResetModel();
}

void SidebarListModel::setCapabilities(const QHash<QUuid, OnvifCapabilities>& capabilities)
{
    m_capabilities = capabilities;
    devicesUpdated();
}

// Ids may have moved even when the count did not, so positions are invalidated as well.
void SidebarListModel::devicesUpdated()
{
    m_positionsKnown = false;
    if (!m_devices.isEmpty())
        emit dataChanged(index(firstDeviceRow()), index(rowCount() - 1));
}

int SidebarListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_top.size() + m_devices.size());
}

SidebarRow SidebarListModel::row(int position) const
{
    if (position < 0 || position >= rowCount())
        return {};
    if (position < firstDeviceRow())
        return m_top[position];
    return SidebarModel::deviceRow(m_devices[position - firstDeviceRow()], m_capabilities);
}

QVariant SidebarListModel::data(const QModelIndex& index, int role) const
{
    // KindRole and DeviceIDRole read the stored data directly; only display and accessible text
    // build the whole device row.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const bool isDevice = index.row() >= firstDeviceRow();
    switch (role) {
    case KindRole:
        return static_cast<int>(isDevice ? SidebarRow::Kind::Device : m_top[index.row()].kind);
    case DeviceIDRole:
        return isDevice ? QVariant(m_devices[index.row() - firstDeviceRow()].id) : QVariant();
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row(index.row()).title;
    case Qt::ToolTipRole:
        return isDevice ? QVariant() : QVariant(m_top[index.row()].tooltip);
    default:
        return {};
    }
}

Qt::ItemFlags SidebarListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Headers are inert, navigation and hint rows are clickable but not selectable, and only
    // device rows can be selected.
    switch (static_cast<SidebarRow::Kind>(data(index, KindRole).toInt())) {
    case SidebarRow::Kind::Header: return Qt::NoItemFlags;
    case SidebarRow::Kind::Device: return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    default: return Qt::ItemIsEnabled;
    }
}

std::optional<int> SidebarListModel::rowOfDevice(const QUuid& deviceID) const
{
    if (!m_positionsKnown) {
        m_positions.clear();
        m_positions.reserve(m_devices.size());
        // The first of repeated identifiers, as the window's lookups find it.
        for (qsizetype i = m_devices.size() - 1; i >= 0; --i)
            m_positions.insert(m_devices[i].id, firstDeviceRow() + static_cast<int>(i));
        m_positionsKnown = true;
    }
    const auto found = m_positions.constFind(deviceID);
    return found == m_positions.constEnd() ? std::nullopt : std::optional<int>(*found);
}

std::optional<int> SidebarListModel::rowOfKind(SidebarRow::Kind kind) const
{
    // Only the top rows are searched, and the first match wins.
    for (int i = 0; i < m_top.size(); ++i) {
        if (m_top[i].kind == kind)
            return i;
    }
    return std::nullopt;
}
