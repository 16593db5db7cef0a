// The event history reader and the PullMessages reader over arbitrary bytes: neither may
// crash or hang, and whatever the history reader accepts must survive a write and read.
#include "Events/EventHistoryJson.h"
#include "Events/EventNotification.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const std::optional<QList<CameraEvent>> events = EventHistoryJson::decode(bytes)) {
        const std::optional<QList<CameraEvent>> again = EventHistoryJson::decode(EventHistoryJson::encode(*events));
        if (!again || again->size() != events->size())
            __builtin_trap();
    }
    if (const std::optional<MiniXML::Element> root = MiniXML::parse(bytes)) {
        for (const EventNotification& notification : EventNotifications::parse(*root)) {
            if (notification.value != EventNotifications::extractBool(notification.data))
                __builtin_trap();
        }
    }
    return 0;
}
