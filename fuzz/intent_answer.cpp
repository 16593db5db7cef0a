// The voice backend's intent answer over arbitrary bodies: never a crash, and a body
// that is a JSON object always gives an intent.
#include "Voice/IntentParser.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<Intent> intent = IntentParser::readAnswer(body);
    if (QJsonDocument::fromJson(body).isObject() && !intent)
        __builtin_trap();
    return 0;
}
