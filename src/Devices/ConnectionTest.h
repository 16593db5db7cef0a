#pragma once

#include "Devices/DeviceStore.h"

// The connection test of one camera: RTSP devices must deliver video within 6 s,
// ONVIF devices must answer GetDeviceInformation.
namespace ConnectionTest {

void run(const CameraDevice& device, double timeScale, QObject* context, DeviceStore::TestDone done);

}  // namespace ConnectionTest
