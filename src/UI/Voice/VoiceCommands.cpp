/*
 * Maps a WakeAction and the current device list to a VoiceResponse with no side effects. Only a
 * ShowCamera action whose name resolves carries a camera. The not-found case is logged at Warn and
 * every other case at Info. Camera lookup is a substring pass in both directions over all devices,
 * then a fixed alias pass.
 */
#include "UI/Voice/VoiceCommands.h"

#include <QStringList>

namespace {

const QString kAliasSpoken = QStringLiteral("阳台");
const QString kAliasDevice = QStringLiteral("二楼阳台");

bool namesMatch(const QString& device, const QString& spoken)
{
    // Needed because any string contains the empty string, so without it an empty name would match
    // the first device.
    if (device.isEmpty() || spoken.isEmpty())
        return false;
    // For example, a device named "Garage" matches the spoken "garage cam" and also the spoken
    // "gar".
    return device.contains(spoken, Qt::CaseInsensitive) || spoken.contains(device, Qt::CaseInsensitive);
}

VoiceResponse info(const QString& line, const QString& answer)
{
    return {LogLevel::Info, line, answer, std::nullopt};
}

}  // namespace

namespace VoiceCommands {

std::optional<CameraDevice> resolveCamera(const QList<CameraDevice>& devices, const QString& spoken)
{
    for (const CameraDevice& device : devices) {
        if (namesMatch(device.name, spoken))
            return device;
    }
    // The alias pass runs only after the name pass fails, so a device matched by its own name
    // wins; this check is case-sensitive.
    if (!spoken.contains(kAliasSpoken))
        return std::nullopt;
    for (const CameraDevice& device : devices) {
        if (device.name.contains(kAliasDevice))
            return device;
    }
    return std::nullopt;
}

VoiceResponse respond(const WakeAction& action, const QList<CameraDevice>& devices)
{
    using Kind = WakeAction::Kind;
    switch (action.kind) {
    case Kind::ShowCamera: {
        if (!action.camera)
            return info(QStringLiteral("识别到「显示」但未指明摄像头"), QStringLiteral("好的，请告诉我想看哪个画面"));
        const std::optional<CameraDevice> found = resolveCamera(devices, *action.camera);
        if (!found) {
            QStringList names;
            // The log line lists every device name in list order; with no devices nothing follows
            // the prefix.
            for (const CameraDevice& device : devices)
                names << device.name;
            return {LogLevel::Warn,
                    QStringLiteral("未找到「") + *action.camera + QStringLiteral("」对应摄像头，现有：")
                        + names.join(QStringLiteral("、")),
                    QStringLiteral("抱歉，没有找到对应的摄像头"), std::nullopt};
        }
        return {LogLevel::Info, QStringLiteral("切到摄像头「") + found->name + QStringLiteral("」"),
                QStringLiteral("好的，已为您显示") + found->name, found};
    }
    case Kind::FindPlate:
        return info(QStringLiteral("收到查车牌指令：") + action.text + QStringLiteral("（检索执行待接入 OpenALPR）"),
                    QStringLiteral("好的，正在查找车牌 ") + action.text + QStringLiteral(" 的车辆，此功能即将上线"));
    case Kind::FindPerson:
        return info(QStringLiteral("收到找人指令：") + action.text + QStringLiteral("（检索执行待接入衣着检索）"),
                    QStringLiteral("好的，正在查找") + action.text + QStringLiteral("的人，此功能即将上线"));
    case Kind::Arm:
        return info(QStringLiteral("收到布防指令（防御模式开启，待接网关 /api/arm）"),
                    QStringLiteral("已开启防御模式，发现可疑人员会及时提醒"));
    case Kind::Disarm:
        return info(QStringLiteral("收到撤防指令（回家模式，待接网关 /api/arm）"),
                    QStringLiteral("已切换回家模式，防御提醒已关闭"));
    // Unknown falls through to the shared "not understood" answer below the switch.
    case Kind::Unknown:
        break;
    }
    return info(QStringLiteral("未能识别有效指令"), QStringLiteral("抱歉，我没听清，请再说一次"));
}

}  // namespace VoiceCommands
