// The XML tree reader and the event-topic scan over arbitrary camera replies:
// neither may crash, hang or grow without bound, and a parsed tree must be searchable.
#include "Onvif/MiniXML.h"
#include "Onvif/OnvifClientTopics.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const std::optional<MiniXML::Element> root = MiniXML::parse(bytes)) {
        const MiniXML::Element* fault = MiniXML::first(*root, QStringLiteral("Fault"));
        const auto all = MiniXML::all(*root, root->name);
        if (all.empty() || all.front() != &*root || (fault && fault->name != QLatin1String("Fault")))
            __builtin_trap();
    }
    const QString text = QString::fromUtf8(bytes);
    const QStringList paths = OnvifTopics::extractTopicPaths(text);
    for (const QString& path : paths) {
        if (path.isEmpty() || path.startsWith(u'/') || path.endsWith(u'/'))
            __builtin_trap();
    }
    return 0;
}
