#pragma once

#include "Core/CameraDevice.h"

#include <QFrame>

#include <functional>

// One static card of the device overview: a preview placeholder, the name and the protocol.
class GridCell : public QFrame {
    Q_OBJECT

public:
    static constexpr int kPreviewHeight = 160;

    GridCell(const CameraDevice& device, std::function<void()> onTap, QWidget* parent = nullptr);

    const CameraDevice& device() const { return m_device; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CameraDevice m_device;
    std::function<void()> m_onTap;
};
