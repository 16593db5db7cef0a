// Address masking and splitting over arbitrary text, and over arbitrary passwords written
// raw into an address: the password never survives mask, and split hands it back.
#include "Log/Redaction.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)Redaction::split(text);
    (void)Redaction::mask(text);
    (void)Redaction::maskQueryToken(text);

    const QString host = QStringLiteral("192.168.1.10:554/stream1");
    const QString address = QStringLiteral("rtsp://admin:") + text + u'@' + host;
    if (Redaction::mask(address) != QStringLiteral("rtsp://admin:***@") + host)
        __builtin_trap();
    const Redaction::SplitAddress split = Redaction::split(address);
    if (split.address != QStringLiteral("rtsp://") + host || split.user != QStringLiteral("admin"))
        __builtin_trap();
    if (!text.contains(u'%') && split.password != text)
        __builtin_trap();
    return 0;
}
