/*
 * Turns the add/edit sheet's typed fields into a stored camera record and answers the sheet's
 * questions about validity, missing credentials and the derived sub-stream. from() goes the other
 * way, so an edited device round-trips through the form.
 */
#include "UI/DeviceSheets/DeviceForm.h"
#include "Core/TextTrim.h"

#include "Log/Redaction.h"
#include "UI/DeviceSheets/AddressValidation.h"


DeviceForm DeviceForm::from(const CameraDevice& device)
{
    return {device.name,     device.protocolType, device.rtspURL,  device.subStreamURL,
            device.onvifURL, device.username,     device.password, device.location};
}

bool DeviceForm::credentialsMissing() const
{
    return trimSpacesAndTabs(username).isEmpty() || password.isEmpty();
}

bool DeviceForm::isValid() const
{
    return AddressValidation::isValid(protocolType, rtspURL, onvifURL);
}

std::optional<QString> DeviceForm::derivedSubStream() const
{
    return CameraDevice::deriveSubStreamURL(rtspURL);
}

CameraDevice DeviceForm::makeDevice(const std::optional<CameraDevice>& base, double now) const
{
    CameraDevice device;
    if (base) {
        // Copying the base keeps every field that the lines below do not overwrite.
        device = *base;
    } else {
        device.createdAt = now;
    }
    device.name = trimSpacesAndTabs(name);
    device.protocolType = protocolType;

    const Redaction::SplitAddress rtsp = Redaction::split(trimSpacesAndTabs(rtspURL));
    const Redaction::SplitAddress onvif = Redaction::split(trimSpacesAndTabs(onvifURL));
    const QString user = trimSpacesAndTabs(username);
    // The first non-empty source wins. For example, with a blank user field, an RTSP address
    // carrying user "admin" and an ONVIF address carrying "root", the stored user is "admin".
    device.username = !user.isEmpty() ? user : !rtsp.user.isEmpty() ? rtsp.user : onvif.user;
    // The password is never trimmed, so leading or trailing spaces typed in it are kept.
    device.password = !password.isEmpty() ? password : !rtsp.password.isEmpty() ? rtsp.password : onvif.password;
    device.rtspURL = rtsp.address;
    device.onvifURL = onvif.address;
    // Credentials embedded in the sub-stream address are dropped and never used as a fallback.
    device.subStreamURL = Redaction::split(trimSpacesAndTabs(subStreamURL)).address;
    device.location = trimSpacesAndTabs(location);
    return device;
}
