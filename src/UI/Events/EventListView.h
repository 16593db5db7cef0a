#pragma once

#include "Core/CameraDevice.h"
#include "UI/Common/PlaceholderView.h"

#include <QDateTime>

#include <functional>

class DeviceStore;

// The camera-event list. Opens an event's moment in playback or a device's live picture.
class EventListView : public PlaceholderView {
    Q_OBJECT

public:
    using OpenEventMoment = std::function<void(const CameraDevice& device, const QDateTime& time)>;
    using OpenDevice = std::function<void(const CameraDevice& device)>;

    EventListView(DeviceStore* store, OpenEventMoment onOpenEventMoment, OpenDevice onOpenDevice,
                  QWidget* parent = nullptr);

private:
    DeviceStore* m_store;
    OpenEventMoment m_onOpenEventMoment;
    OpenDevice m_onOpenDevice;
};
