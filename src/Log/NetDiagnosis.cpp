/*
 * Turns a failed network attempt into a short hint text for the log. There are three entry points:
 * a socket errno with elapsed time, a name-lookup outcome, and a QNetworkReply error.
 * isPrivateHost decides whether a hint about local-network permission fits. forURLSession first
 * runs the reply code through refined, which reads Qt's error text to split UnknownNetworkError
 * into more specific cases.
 */
#include "Log/NetDiagnosis.h"

#include <QCoreApplication>
#include <QList>
#include <QStringList>

#include <cerrno>

namespace NetDiagnosis {

bool isPrivateHost(const QString& host)
{
    // Loopback names and addresses are never private, so they never get the permission hint.
    if (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1"))
        return false;
    QList<long long> numbers;
    // Pieces that do not parse as base-10 numbers are dropped rather than rejecting the host. For
    // example, "cam.local" yields no numbers at all and counts as local.
    for (const QString& piece : host.split(u'.', Qt::SkipEmptyParts)) {
        bool ok = false;
        const long long value = piece.toLongLong(&ok, 10);
        if (ok)
            numbers.append(value);
    }
    if (numbers.size() != 4)
        return true;  // names, IPv6 literals and partial addresses count as local
    switch (numbers[0]) {
    case 192: return numbers[1] == 168;
    case 172: return numbers[1] >= 16 && numbers[1] <= 31;
    case 10: return true;
    default: return false;
    }
}

QString forSocket(double elapsed, int error, const QString& host)
{
    // A recognised errno decides the hint on its own, whatever the elapsed time.
    switch (error) {
    case ETIMEDOUT: return QStringLiteral("连接超时 —— 设备无响应");
    case ECONNREFUSED: return QStringLiteral("端口拒绝连接 —— 设备在线但该服务未开（或并发会话已满）");
    case ENETUNREACH: return QStringLiteral("网络不可达 —— 本机不在该网段（网段/网关可能已漂）");
    case EHOSTUNREACH: return QStringLiteral("主机不可达 —— 设备离线或 IP 已变化");
    default: break;
    }
    if (elapsed < 0.05) {
        if (isPrivateHost(host))
            return QStringLiteral("0 毫秒失败 —— 疑似「本地网络」权限未授权：请在 系统设置 → 隐私与安全性 → 本地网络 中打开「Orvane智能ZEV」");
        return QStringLiteral("连接被立即拒绝（端口未监听或权限被拒）");
    }
    if (elapsed < 3.0)
        return QStringLiteral("连接被拒绝");
    return QStringLiteral("连接超时 —— 设备不可达（离线 / IP 已变化 / 链路中断）");
}

QString forNameLookup(LookupEnd end, const QString& host)
{
    if (end == LookupEnd::timedOut)
        return QStringLiteral("域名解析超时：") + host;
    return QStringLiteral("域名解析失败：") + host;
}

namespace {

// translate returns the English source text when no translation is installed, so both checks can
// match the same string.
bool saysSocketError(const QString& description, const char* englishText)
{
    return description == QLatin1String(englishText)
           || description == QCoreApplication::translate("QNativeSocketEngine", englishText);
}

// Qt reports a host or network that cannot be reached as UnknownNetworkError and tells
// the two apart only by the socket's error text (English, or the installed translation).
QNetworkReply::NetworkError refined(QNetworkReply::NetworkError code, const QString& description)
{
    // Every other code passes through unchanged, and so does unknown error text.
    if (code != QNetworkReply::UnknownNetworkError)
        return code;
    if (saysSocketError(description, "Host unreachable"))
        return QNetworkReply::ConnectionRefusedError;  // the "cannot connect to host" row
    if (saysSocketError(description, "Network unreachable"))
        return QNetworkReply::TemporaryNetworkFailureError;  // the "not connected" row
    return code;
}

}  // namespace

QString forURLSession(QNetworkReply::NetworkError code, const QString& description, const QString& host)
{
    // Switches on the refined code, so a "Host unreachable" text gets the connection-refused hint.
    switch (refined(code, description)) {
    case QNetworkReply::ConnectionRefusedError:
        if (isPrivateHost(host))
            return QStringLiteral("连不上 ") + host + QStringLiteral(" —— 若设备本身正常，请检查「本地网络」权限是否已授权");
        return QStringLiteral("连不上 ") + host + QStringLiteral(" —— 端口未监听或服务未启动");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("解析不到主机 ") + host + QStringLiteral(" —— 域名/mDNS 不可用（本地网络权限未授权时也会这样）");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("连接 ") + host + QStringLiteral(" 超时 —— 设备不可达（离线 / IP 已变化 / 链路中断）");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("连接 ") + host + QStringLiteral(" 被中断 —— 链路抖动，或「本地网络」权限被撤销");
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return QStringLiteral("本机网络不可用");
    default:
        // Codes without a hint fall back to Qt's own error text.
        return description;
    }
}

}  // namespace NetDiagnosis
