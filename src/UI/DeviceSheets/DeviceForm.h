#pragma once

#include "Core/CameraDevice.h"

#include <QString>

#include <optional>

// The add/edit sheet's fields as typed, and the camera record they make.
struct DeviceForm {
    QString name;
    CameraDevice::ProtocolType protocolType = CameraDevice::ProtocolType::Rtsp;
    QString rtspURL;
    QString subStreamURL;
    QString onvifURL;
    QString username;
    QString password;
    QString location;

    static DeviceForm from(const CameraDevice& device);

    // A blank user name (spaces and tabs only) or an empty password; the password is
    // judged as typed.
    bool credentialsMissing() const;
    bool isValid() const;
    // The sub-stream address the main address leads to, for the "将自动推导为：" caption.
    std::optional<QString> derivedSubStream() const;

    // The record to store. Starts from `base` when editing (identity, creation time,
    // enabled flag, maker, model and PTZ flag carry over), else from a new record made
    // at `now`. Credentials embedded in addresses are taken out of them; the fields win
    // over the RTSP address, which wins over the ONVIF address.
    CameraDevice makeDevice(const std::optional<CameraDevice>& base, double now) const;
};
