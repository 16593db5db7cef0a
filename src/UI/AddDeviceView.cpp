/*
 * Builds the sheet, titled for editing when a device is given, else for adding.
 */
#include "UI/AddDeviceView.h"

AddDeviceView::AddDeviceView(DeviceStore* store, const std::optional<CameraDevice>& editing, QWidget* window)
    : SheetDialog(editing ? QStringLiteral("编辑设备") : QStringLiteral("添加设备"), window)
    , m_store(store)
    , m_editing(editing)
{
}
