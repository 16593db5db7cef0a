// Address masking and splitting over arbitrary text; over arbitrary passwords written raw
// into an address: the password never survives mask, and split hands it back; and over
// arbitrary paths after a host: an address without user-info comes back as it was.
#include "Core/TextTrim.h"
#include "Log/Redaction.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// "admin:" and this text read as a host and its port.
bool isPortText(const QString& text)
{
    if (text.isEmpty())
        return false;
    unsigned value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + unsigned(c.unicode() - u'0');
        if (value > 65535)
            return false;
    }
    return true;
}

void checkPasswordInAddress(const QString& text)
{
    const QString host = QStringLiteral("192.168.1.10:554/stream1");
    const QString address = QStringLiteral("rtsp://admin:") + text + u'@' + host;
    const Redaction::SplitAddress split = Redaction::split(address);
    // A password that starts with a port number and holds a "/", "?" or "#" makes the
    // address read as host "admin" as well: that reading, which moves nothing, wins.
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
        ++end;
    if (end < text.size() && isPortText(text.left(end))) {
        if (split.address != address || !split.user.isEmpty() || !split.password.isEmpty()
            || Redaction::mask(address) != address)
            __builtin_trap();
        return;
    }
    if (Redaction::mask(address) != QStringLiteral("rtsp://admin:***@") + host)
        __builtin_trap();
    if (split.address != QStringLiteral("rtsp://") + host || split.user != QStringLiteral("admin"))
        __builtin_trap();
    if (!text.contains(u'%') && split.password != text)
        __builtin_trap();
}

void checkAddressWithoutUserInfo(uint8_t pick, const QString& text)
{
    static const std::array<QString, 7> hosts{
        QStringLiteral("nvr:554"),          QStringLiteral("localhost:8554"), QStringLiteral("192.168.1.10:554"),
        QStringLiteral("[fe80::1]:554"),    QStringLiteral("cam"),            QStringLiteral("cam.lan"),
        QStringLiteral("摄像头:554")};
    static const std::array<QChar, 3> separators{u'/', u'?', u'#'};
    const QString address = QStringLiteral("rtsp://") + hosts[pick % hosts.size()]
                            + separators[(pick / hosts.size()) % separators.size()] + text;
    const Redaction::SplitAddress split = Redaction::split(address);
    if (split.address != trimSpacesAndTabs(address) || !split.user.isEmpty() || !split.password.isEmpty())
        __builtin_trap();
    if (Redaction::mask(address) != address)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)Redaction::split(text);
    (void)Redaction::mask(text);
    (void)Redaction::maskQueryToken(text);

    checkPasswordInAddress(text);
    if (size > 0)
        checkAddressWithoutUserInfo(data[0], QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                                               static_cast<qsizetype>(size - 1)));
    return 0;
}
