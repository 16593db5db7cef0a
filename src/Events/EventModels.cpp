#include "Events/EventModels.h"

namespace {

struct KindInfo {
    CameraEventKind kind;
    const char16_t* raw;
    const char16_t* label;
    bool raisesAlert;
};

constexpr KindInfo kKinds[] = {
    {CameraEventKind::People, u"people", u"人形检测", true},
    {CameraEventKind::Motion, u"motion", u"画面移动", true},
    {CameraEventKind::Intrusion, u"intrusion", u"区域入侵", true},
    {CameraEventKind::LineCross, u"lineCross", u"越界侦测", true},
    {CameraEventKind::Tamper, u"tamper", u"镜头遮挡", true},
    {CameraEventKind::Smart, u"smart", u"智能事件", false},
    {CameraEventKind::Other, u"other", u"其他事件", false},
};

const KindInfo& info(CameraEventKind kind)
{
    return kKinds[static_cast<int>(kind)];
}

}  // namespace

QString cameraEventKindRawValue(CameraEventKind kind)
{
    return QString::fromUtf16(info(kind).raw);
}

std::optional<CameraEventKind> cameraEventKindFromRawValue(const QString& raw)
{
    for (const KindInfo& entry : kKinds) {
        if (raw == QString::fromUtf16(entry.raw))
            return entry.kind;
    }
    return std::nullopt;
}

QString cameraEventKindLabel(CameraEventKind kind)
{
    return QString::fromUtf16(info(kind).label);
}

bool cameraEventKindRaisesAlert(CameraEventKind kind)
{
    return info(kind).raisesAlert;
}
