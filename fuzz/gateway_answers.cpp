// The gateway's answers over arbitrary bodies: the status check, the envelope with its
// login, camera and camera-list payloads, and the failure texts made from a body.
#include "Backend/GatewayWire.h"

#include <cstddef>
#include <cstdint>

namespace {

void describeIfFailed(const QByteArray& body, const DecodeError* error)
{
    if (!error)
        return;
    if (GatewayWire::describeDecodeFailure(body, *error).isEmpty() || GatewayWire::decodeReason(*error).isEmpty())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const int status : {0, 200, 401, 404, 500}) {
        const std::optional<GatewayError> error = GatewayWire::checkStatus(status, body);
        if ((status == 0 || status == 200) != !error.has_value())
            __builtin_trap();
        if (error)
            (void)error->description();
    }

    const auto login = GatewayWire::decodeEnvelope<GatewayWire::LoginData>(body, GatewayWire::LoginData::decode);
    describeIfFailed(body, login.ok() ? nullptr : &login.error());
    const auto camera = GatewayWire::decodeEnvelope<GatewayWire::GatewayCamera>(body, GatewayWire::GatewayCamera::decode);
    describeIfFailed(body, camera.ok() ? nullptr : &camera.error());
    const auto cameras =
        GatewayWire::decodeListEnvelope<GatewayWire::GatewayCamera>(body, GatewayWire::GatewayCamera::decode);
    describeIfFailed(body, cameras.ok() ? nullptr : &cameras.error());

    // A snapshot path from the answer: the token goes only to the gateway's own origin.
    if (login.ok() && login.value().data) {
        const QUrl base(QStringLiteral("http://127.0.0.1:8080/api"));
        const QString token = QStringLiteral("T0KEN-for-the-gateway");
        if (const std::optional<QUrl> url = GatewayWire::frameURL(base, login.value().data->token, token)) {
            if (!GatewayWire::sameOrigin(base, *url) && url->toString().contains(token))
                __builtin_trap();
        }
    }
    return 0;
}
