#pragma once

#include "Model/CameraDevice.h"
#include "UI/PlaceholderView.h"

#include <functional>

class DeviceStore;
class QLabel;

// The live picture of one device. Built anew when a connection setting changes; other
// edits (name, location) reach it through setDevice().
class SinglePlayerView : public PlaceholderView {
    Q_OBJECT

public:
    SinglePlayerView(const CameraDevice& device, DeviceStore* store, std::function<void()> onEdit,
                     QWidget* parent = nullptr);

    const CameraDevice& device() const { return m_device; }
    void setDevice(const CameraDevice& device);

private:
    CameraDevice m_device;
    DeviceStore* m_store;
    std::function<void()> m_onEdit;
    QLabel* m_name;
};
