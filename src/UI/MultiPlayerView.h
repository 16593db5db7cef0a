#pragma once

#include "Model/CameraDevice.h"
#include "UI/PlaceholderView.h"

#include <functional>

class DeviceStore;
class FullScreenController;

// The live multi-camera grid. A tile opens its device alone or in the device sheet.
class MultiPlayerView : public PlaceholderView {
    Q_OBJECT

public:
    using DeviceAction = std::function<void(const CameraDevice& device)>;

    MultiPlayerView(DeviceStore* store, FullScreenController* fullscreen, DeviceAction onOpenDevice,
                    DeviceAction onEditDevice, QWidget* parent = nullptr);

private:
    DeviceStore* m_store;
    FullScreenController* m_fullscreen;
    DeviceAction m_onOpenDevice;
    DeviceAction m_onEditDevice;
};
