#pragma once

#include "Model/CameraDevice.h"
#include "UI/SheetDialog.h"

#include <optional>

class DeviceStore;

// The add-device sheet, or the edit sheet of one device.
class AddDeviceView : public SheetDialog {
    Q_OBJECT

public:
    AddDeviceView(DeviceStore* store, const std::optional<CameraDevice>& editing, QWidget* window);

private:
    DeviceStore* m_store;
    std::optional<CameraDevice> m_editing;
};
