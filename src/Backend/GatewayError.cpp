/*
 * Builds the text shown for each GatewayError kind by putting a fixed prefix before its detail,
 * while Unauthorized and any kind the switch does not return for get the fixed re-login message.
 */
#include "Backend/GatewayError.h"

QString GatewayError::description() const
{
    switch (kind) {
    case Kind::Unreachable: return QStringLiteral("连不上网关：") + text;
    case Kind::Http:
        return QStringLiteral("网关返回 ") + QString::number(status) +
               (text.isEmpty() ? QString() : QStringLiteral("：") + text);
    case Kind::BadPayload: return QStringLiteral("网关返回的数据看不懂：") + text;
    case Kind::Unauthorized: break;
    }
    return QStringLiteral("登录已过期，请重新登录网关");
}
