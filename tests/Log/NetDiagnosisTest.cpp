#include "Log/NetDiagnosis.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(NetDiagnosis, PrivateHosts)
{
    struct {
        const char* host;
        bool isPrivate;
    } cases[] = {
        {"172.15.0.1", false}, {"172.32.0.1", false}, {"172.16.0.1", true}, {"172.31.255.255", true},
        {"169.254.1.1", false}, {"10.1.2.3", true},    {"192.168.1.1", true}, {"192.169.1.1", false},
        {"localhost", false},   {"127.0.0.1", false},  {"::1", false},        {"fe80::1", true},
        {"192.168.300.1", true}, {"camera.local", true}, {"8.8.8.8", false},  {"cam.10.0.0.1.x", true},
        {"a.8.8.8.8", false},   {"1.2.3", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetDiagnosis::isPrivateHost(QString::fromUtf8(c.host)), c.isPrivate) << c.host;
}

TEST(NetDiagnosis, SocketHints)
{
    const QString permission = QStringLiteral(
        "0 毫秒失败 —— 疑似「本地网络」权限未授权：请在 系统设置 → 隐私与安全性 → 本地网络 中打开「Orvane智能ZEV」");
    struct {
        double elapsed;
        int error;
        const char* host;
        QString text;
    } cases[] = {
        {0.002, ECONNREFUSED, "192.168.1.2", QStringLiteral("端口拒绝连接 —— 设备在线但该服务未开（或并发会话已满）")},
        {10.0, ETIMEDOUT, "192.168.1.2", QStringLiteral("连接超时 —— 设备无响应")},
        {0.0, ENETUNREACH, "8.8.8.8", QStringLiteral("网络不可达 —— 本机不在该网段（网段/网关可能已漂）")},
        {5.0, EHOSTUNREACH, "cam", QStringLiteral("主机不可达 —— 设备离线或 IP 已变化")},
        {0.01, EPERM, "192.168.0.9", permission},
        {0.01, EPERM, "camera.local", permission},
        {0.01, EPERM, "8.8.4.4", QStringLiteral("连接被立即拒绝（端口未监听或权限被拒）")},
        {0.05, EPERM, "8.8.4.4", QStringLiteral("连接被拒绝")},
        {2.999, EACCES, "10.0.0.1", QStringLiteral("连接被拒绝")},
        {3.0, EACCES, "10.0.0.1", QStringLiteral("连接超时 —— 设备不可达（离线 / IP 已变化 / 链路中断）")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetDiagnosis::forSocket(c.elapsed, c.error, QString::fromUtf8(c.host)), c.text) << c.host;
}

// A host name that gives no address says so and names the host.
TEST(NetDiagnosis, NameLookupHints)
{
    using End = NetDiagnosis::LookupEnd;
    struct {
        End end;
        const char* host;
        QString text;
    } cases[] = {
        {End::failed, "cam.lan", QStringLiteral("域名解析失败：cam.lan")},
        {End::timedOut, "cam.lan", QStringLiteral("域名解析超时：cam.lan")},
        {End::failed, "nvr.home.arpa", QStringLiteral("域名解析失败：nvr.home.arpa")},
        {End::timedOut, "摄像头.local", QStringLiteral("域名解析超时：摄像头.local")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetDiagnosis::forNameLookup(c.end, QString::fromUtf8(c.host)), c.text) << c.host;
}

TEST(NetDiagnosis, HttpHints)
{
    using E = QNetworkReply::NetworkError;
    EXPECT_EQ(NetDiagnosis::forURLSession(E::ConnectionRefusedError, "x", "192.168.1.5"),
              QStringLiteral("连不上 192.168.1.5 —— 若设备本身正常，请检查「本地网络」权限是否已授权"));
    EXPECT_EQ(NetDiagnosis::forURLSession(E::ConnectionRefusedError, "x", "8.8.8.8"),
              QStringLiteral("连不上 8.8.8.8 —— 端口未监听或服务未启动"));
    EXPECT_EQ(NetDiagnosis::forURLSession(E::HostNotFoundError, "x", "cam.local"),
              QStringLiteral("解析不到主机 cam.local —— 域名/mDNS 不可用（本地网络权限未授权时也会这样）"));
    EXPECT_EQ(NetDiagnosis::forURLSession(E::TimeoutError, "x", "10.0.0.3"),
              QStringLiteral("连接 10.0.0.3 超时 —— 设备不可达（离线 / IP 已变化 / 链路中断）"));
    EXPECT_EQ(NetDiagnosis::forURLSession(E::RemoteHostClosedError, "x", "10.0.0.3"),
              QStringLiteral("连接 10.0.0.3 被中断 —— 链路抖动，或「本地网络」权限被撤销"));
    EXPECT_EQ(NetDiagnosis::forURLSession(E::NetworkSessionFailedError, "x", "10.0.0.3"), QStringLiteral("本机网络不可用"));
    EXPECT_EQ(NetDiagnosis::forURLSession(E::ContentNotFoundError, "Not Found", "10.0.0.3"), QStringLiteral("Not Found"));
}

// Qt gives unreachable hosts and networks as UnknownNetworkError with the socket's text.
TEST(NetDiagnosis, UnreachableHostsAndNetworks)
{
    using E = QNetworkReply::NetworkError;
    EXPECT_EQ(NetDiagnosis::forURLSession(E::UnknownNetworkError, "Host unreachable", "192.168.1.5"),
              QStringLiteral("连不上 192.168.1.5 —— 若设备本身正常，请检查「本地网络」权限是否已授权"));
    EXPECT_EQ(NetDiagnosis::forURLSession(E::UnknownNetworkError, "Host unreachable", "8.8.8.8"),
              QStringLiteral("连不上 8.8.8.8 —— 端口未监听或服务未启动"));
    EXPECT_EQ(NetDiagnosis::forURLSession(E::UnknownNetworkError, "Network unreachable", "10.0.0.3"),
              QStringLiteral("本机网络不可用"));
    EXPECT_EQ(NetDiagnosis::forURLSession(E::UnknownNetworkError, "Something else", "10.0.0.3"),
              QStringLiteral("Something else"));
    EXPECT_EQ(NetDiagnosis::forURLSession(E::ContentNotFoundError, "Host unreachable", "10.0.0.3"),
              QStringLiteral("Host unreachable"));  // only the socket-level error is read this way
}

}  // namespace
