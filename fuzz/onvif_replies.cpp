// ONVIF answers over arbitrary bodies: the SOAP HTTP layer's judgement for each status,
// then every per-operation reader over the tree it accepts.
#include "Onvif/OnvifClientRequests.h"
#include "Onvif/SOAPClient.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// True when there is no value or it is finite, so a NaN or infinite position counts as a failure.
bool finiteOrAbsent(const std::optional<double>& value)
{
    return !value || std::isfinite(*value);
}

// Runs every per-operation reader over the same tree, whichever operation it answers; most results
// are discarded and only need to be computed without a crash.
void readEverything(const MiniXML::Element& root)
{
    OnvifCapabilities capabilities;
    capabilities.services = OnvifRequests::readServices(root);
    capabilities.deviceInfo = OnvifRequests::readDeviceInformation(root);
    (void)capabilities.mediaServiceURL(), (void)capabilities.ptzServiceURL(), (void)capabilities.eventsServiceURL();
    (void)capabilities.summary();
    for (const OnvifCapabilities::Service& service : capabilities.services)
        (void)service.shortName();

    const QList<OnvifRequests::Profile> profiles = OnvifRequests::readProfiles(root);
    for (const OnvifRequests::Profile& profile : profiles)
        (void)profile.resolutionText();
    // Any profile picked for the sub or main stream must be one of those read.
    const std::optional<OnvifRequests::Profile> sub = OnvifRequests::pickSubStreamProfile(profiles);
    const std::optional<OnvifRequests::Profile> main = OnvifRequests::pickMainStreamProfile(profiles);
    if ((sub && !profiles.contains(*sub)) || (main && !profiles.contains(*main)))
        __builtin_trap();

    (void)OnvifRequests::readStreamURI(root);
    (void)OnvifRequests::readPTZConfigurationTokens(root);
    // Pan, tilt and zoom, where present, must be finite numbers.
    const OnvifRequests::PTZStatus status = OnvifRequests::readPTZStatus(root);
    if (!finiteOrAbsent(status.pan) || !finiteOrAbsent(status.tilt) || !finiteOrAbsent(status.zoom))
        __builtin_trap();
    for (const OnvifRequests::Preset& preset : OnvifRequests::readPresets(root))
        (void)OnvifRequests::isAutoPresetSlot(preset.token, preset.name);
    (void)OnvifRequests::readPresetToken(root);
}

}  // namespace

// For each status the reply reader must either accept the body, only at 200, or fail with a
// message; the fault reason reader then takes the same body as text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The 400 and 500 statuses must never give an accepted reply.
    for (const int status : {200, 400, 500}) {
        const SOAPClient::Result<MiniXML::Element> reply = SOAPClient::readReply(status, body);
        if (reply.ok()) {
            if (status != 200)
                __builtin_trap();
            readEverything(reply.value());
        } else if (reply.errorMessage().isEmpty()) {
            __builtin_trap();
        }
    }
    (void)OnvifRequests::faultReason(QString::fromUtf8(body));
    return 0;
}
