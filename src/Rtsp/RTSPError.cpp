/*
 * Maps each error kind to the text shown to the user. connectionFailed appends its reason.
 * serverRejected picks a text by status and falls back to a generic text carrying the number.
 */
#include "Rtsp/RTSPError.h"

namespace {

// Shared by a serverRejected 401 and the unauthorized kind, so both read the same to the user.
const QString kUnauthorizedText = QStringLiteral("认证失败：账号或密码错误（401）");

}  // namespace

QString RTSPError::errorDescription() const
{
    switch (kind) {
    case Kind::connectionFailed:
        return QStringLiteral("RTSP 连接失败：") + reason;
    case Kind::serverRejected:
        switch (status) {
        case 401: return kUnauthorizedText;
        case 403: return QStringLiteral("服务器拒绝访问（403），该账号可能无此通道权限");
        case 404: return QStringLiteral("地址不存在（404），设备上没有这个取流路径");
        default: return QStringLiteral("服务器拒绝（") + QString::number(status) + QStringLiteral("）");
        }
    case Kind::invalidURL:
        return QStringLiteral("无效的 RTSP 地址");
    case Kind::noSDP:
        return QStringLiteral("DESCRIBE 未返回 SDP");
    case Kind::noVideoTrack:
        return QStringLiteral("SDP 无视频轨道");
    case Kind::unauthorized:
        return kUnauthorizedText;
    }
    return {};
}
