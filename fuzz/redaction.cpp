// Address masking and splitting over arbitrary text: no text that either reading of an
// address (its host as it stands, or the credentials split takes out) takes as a password
// survives mask. Over arbitrary passwords written raw into an address: mask hides the
// password whole, and split hands it back unless the address also reads as host "admin"
// and a port. Over arbitrary text after a host: only what may be a password is masked,
// and split moves nothing unless a "?" or "#" before any "/" is followed by an "@".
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

bool isDelimiter(QChar c)
{
    return c == u'/' || c == u'?' || c == u'#';
}

qsizetype firstDelimiter(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isDelimiter(text[i]))
            return i;
    }
    return -1;
}

qsizetype restStartOf(const QString& address)
{
    const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
    return schemeEnd < 0 ? -1 : schemeEnd + 3;
}

// mask(input) hides the user-info's text from its first ":" up to the "@" at `at` of the
// trimmed address's rest: what follows ":***@" is a tail of what followed that "@".
void checkHiddenUpTo(const QString& input, const QString& rest, qsizetype at)
{
    const qsizetype colon = rest.left(at).indexOf(u':');
    if (colon < 0)
        return;  // a user name only
    const qsizetype restStart = restStartOf(input);
    const QString masked = Redaction::mask(input);
    const QString head = input.left(restStart) + rest.left(colon) + QLatin1String(":***@");
    if (!masked.startsWith(head) || !input.mid(restStart + at + 1).endsWith(masked.mid(head.size())))
        __builtin_trap();
}

// Either reading of arbitrary text as an address: what split takes out is masked at the
// same "@", and so is a password in the authority read up to the first "/", "?" or "#".
void checkEitherReading(const QString& input)
{
    const QString address = trimSpacesAndTabs(input);
    const qsizetype restStart = restStartOf(address);
    if (restStart < 0)
        return;
    const QString rest = address.mid(restStart);

    const Redaction::SplitAddress split = Redaction::split(input);
    if (split.address != address) {
        const QString cleanedRest = split.address.mid(restStart);
        const qsizetype at = rest.size() - cleanedRest.size() - 1;
        if (!split.address.startsWith(address.left(restStart)) || at < 0 || rest[at] != u'@'
            || rest.mid(at + 1) != cleanedRest)
            __builtin_trap();
        checkHiddenUpTo(input, rest, at);
    }

    const qsizetype authorityEnd = firstDelimiter(rest);
    const qsizetype hostAt = rest.left(authorityEnd < 0 ? rest.size() : authorityEnd).lastIndexOf(u'@');
    if (hostAt >= 0)
        checkHiddenUpTo(input, rest, hostAt);
}

void checkPasswordInAddress(const QString& text, const QString& host)
{
    const QString address = QStringLiteral("rtsp://admin:") + text + u'@' + host;
    checkEitherReading(address);
    if (Redaction::mask(address) != QStringLiteral("rtsp://admin:***@") + host)
        __builtin_trap();
    const Redaction::SplitAddress split = Redaction::split(address);
    // A password that starts with a port number followed by a "/" makes the address read
    // as host "admin" as well: that reading, which moves nothing, wins. A "?" or "#" first
    // is no query or fragment of a camera's address: that "@" ends the user-info.
    const qsizetype end = firstDelimiter(text);
    if (end >= 0 && text[end] == u'/' && isPortText(text.left(end))) {
        if (split.address != address || !split.user.isEmpty() || !split.password.isEmpty())
            __builtin_trap();
        return;
    }
    if (split.address != QStringLiteral("rtsp://") + host || split.user != QStringLiteral("admin"))
        __builtin_trap();
    if (!text.contains(u'%') && split.password != text)
        __builtin_trap();
}

void checkTextAfterHost(uint8_t pick, const QString& text)
{
    struct Host {
        QString name;
        bool portMayBePassword;  // "name:port/…@x" also reads as user "name" and a password
    };
    static const std::array<Host, 7> hosts{
        Host{QStringLiteral("nvr:554"), true},          Host{QStringLiteral("localhost:8554"), true},
        Host{QStringLiteral("192.168.1.10:554"), false}, Host{QStringLiteral("[fe80::1]:554"), false},
        Host{QStringLiteral("cam"), false},              Host{QStringLiteral("cam.lan"), false},
        Host{QStringLiteral("摄像头:554"), true}};
    static const std::array<QChar, 3> separators{u'/', u'?', u'#'};
    const Host& host = hosts[pick % hosts.size()];
    const QChar separator = separators[(pick / hosts.size()) % separators.size()];
    const QString address = QStringLiteral("rtsp://") + host.name + separator + text;
    checkEitherReading(address);
    const Redaction::SplitAddress split = Redaction::split(address);
    const QString masked = Redaction::mask(address);
    if (!text.contains(u'@')) {
        if (split.address != trimSpacesAndTabs(address) || !split.user.isEmpty() || !split.password.isEmpty()
            || masked != address)
            __builtin_trap();
        return;
    }
    if (separator != u'/') {
        if (split.address == trimSpacesAndTabs(address))
            __builtin_trap();
        return;
    }
    if (split.address != trimSpacesAndTabs(address) || !split.user.isEmpty() || !split.password.isEmpty())
        __builtin_trap();
    if (!host.portMayBePassword) {
        if (masked != address)
            __builtin_trap();
        return;
    }
    const QString user = host.name.left(host.name.indexOf(u':'));
    if (!masked.startsWith(QStringLiteral("rtsp://") + user + QLatin1String(":***@")))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)Redaction::maskQueryToken(text);

    checkEitherReading(text);
    checkPasswordInAddress(text, QStringLiteral("192.168.1.10:554/stream1"));
    if (!text.contains(u'@'))
        checkPasswordInAddress(text, QStringLiteral("cam/s"));
    if (size > 0)
        checkTextAfterHost(data[0], QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                                      static_cast<qsizetype>(size - 1)));
    return 0;
}
