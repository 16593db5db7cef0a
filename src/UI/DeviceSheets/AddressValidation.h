#pragma once

#include "Core/CameraDevice.h"

#include <QString>

// What the device sheets accept as camera addresses. Every check trims spaces and tabs
// first; an address must parse as a URL and name a host.
namespace AddressValidation {

// A main-stream address: scheme rtsp (any case).
bool isRtspAddress(const QString& text);
// An ONVIF device-service address: scheme http or https (any case).
bool isServiceAddress(const QString& text);
// Whether the sheet may store a device of this protocol with these addresses.
bool isValid(CameraDevice::ProtocolType protocol, const QString& rtspURL, const QString& onvifURL);

// The host part of an address as a URL parser reads it; "" when it has none.
QString hostOf(const QString& address);

}  // namespace AddressValidation
