/*
 * Runs a one-shot connection check of a camera and hands the result to the caller through a Reply.
 * RTSP devices are tested on a detached thread: it connects, polls for video packets until a
 * deadline, tears the session down and posts the result to the GUI thread. ONVIF devices are asked
 * GetDeviceInformation, and the answer goes to the caller from the client's callback. An address
 * that does not parse is reported as a failure through a queued post, so done never runs inside
 * run itself.
 */
#include "Devices/ConnectionTest.h"

#include "Log/LogCenter.h"
#include "Onvif/CameraClock.h"
#include "Onvif/OnvifCapabilities.h"
#include "Onvif/OnvifClient.h"
#include "Rtsp/RTSPClient.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <thread>

namespace ConnectionTest {

namespace {

const QString kCategory = QStringLiteral("测试");
// Scaled by timeScale in testRTSP: 6 s × 0.5 waits 3 s.
constexpr std::chrono::duration<double> kVideoWait{6.0};
constexpr std::chrono::milliseconds kPoll{80};

const QString kNoVideoAdvice = QStringLiteral(
    "）。\n\n建议：先在厂商 App 里确认这台摄像头能正常预览、并退出其他正在观看它的客户端 —— "
    "多数摄像头只允许一路取流；若仍不行，检查设备是否处于隐私/休眠模式或该通道未启用。");

// The caller's callback, made on the GUI thread; dropped once the caller's context is gone.
struct Reply {
    // A QPointer becomes null once the caller object is destroyed. hasContext tells that case
    // apart from a caller that was never given.
    QPointer<QObject> context;
    bool hasContext = false;
    DeviceStore::TestDone done;

    Reply(QObject* caller, DeviceStore::TestDone callback)
        : context(caller), hasContext(caller != nullptr), done(std::move(callback))
    {
    }
    // GUI thread only.
    void operator()(const DeviceStore::TestResult& result) const
    {
        // With no caller given there is nothing to guard, so done runs. Otherwise it runs only
        // while the caller object still exists.
        if (!hasContext || context)
            done(result);
    }
    // From any thread: hands the result to the GUI thread.
    void post(const DeviceStore::TestResult& result) const
    {
        // The lambda holds its own copies of the Reply and the result, so both outlive this call
        // and the worker thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [reply = *this, result] { reply(result); },
                                  Qt::QueuedConnection);
    }
};

// A stored address as the test takes it: untrimmed, and it must read as a URL.
std::optional<QUrl> parsedAddress(const QString& text)
{
    // Strict mode refuses addresses that tolerant parsing would repair. An empty text is refused
    // separately.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return std::nullopt;
    return url;
}

DeviceStore::TestResult testRTSP(const QString& address, const QString& user, const QString& password,
                                 double timeScale)
{
    LogCenter& log = LogCenter::shared();
    const std::shared_ptr<RTSPClient> client = RTSPClient::create(address, user, password);
    if (const std::optional<RTSPError> error = client->connect()) {
        // Teardown runs even when connecting failed, before the error is logged and returned.
        client->teardown();
        const QString message = error->errorDescription();
        log.error(kCategory, QStringLiteral("RTSP 连接失败：") + message);
        return DeviceStore::TestResult::failure(message);
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(kVideoWait * timeScale);
    std::uint64_t packets = 0;
    // Polls every 80 ms and stops at the first video packet or at the deadline.
    while (Clock::now() < deadline && (packets = client->videoPacketCount()) == 0)
        std::this_thread::sleep_for(kPoll);
    // Read once more after the loop, so a packet that arrived after the last poll still counts.
    packets = client->videoPacketCount();
    const QString codec = client->videoCodec();
    client->teardown();

    if (packets > 0) {
        log.info(kCategory, QStringLiteral("RTSP 连接成功并已收到画面数据（%1）").arg(codec));
        return DeviceStore::TestResult::success(QStringLiteral("RTSP 已收到画面数据（%1）").arg(codec));
    }
    log.warn(kCategory, QStringLiteral("RTSP 握手成功，但 6 秒内未收到任何视频包（%1）").arg(codec));
    return DeviceStore::TestResult::failure(QStringLiteral("设备接受了会话，但没有送出视频流（") + codec
                                            + kNoVideoAdvice);
}

void testOnvif(const QUrl& address, const CameraDevice& device, Reply reply)
{
    const auto client = OnvifClient::create(address, device.username, device.password, OnvifCapabilities{});
    client->getDeviceInformation([address, reply = std::move(reply)](SOAPClient::Result<QMap<QString, QString>> answer) {
        LogCenter& log = LogCenter::shared();
        DeviceStore::TestResult result;
        if (!answer.ok()) {
            log.error(kCategory, QStringLiteral("ONVIF 连接失败：") + answer.errorMessage());
            result = DeviceStore::TestResult::failure(answer.errorMessage());
        } else {
            const QString unknown = QStringLiteral("未知");
            const QString maker = answer.value().value(QStringLiteral("Manufacturer"), unknown);
            const QString model = answer.value().value(QStringLiteral("Model"), unknown);
            log.info(kCategory, QStringLiteral("ONVIF 连接成功：%1 %2").arg(maker, model));
            const QString clockNotice = CameraClock::noticeFor(address);
            result = DeviceStore::TestResult::success(
                QStringLiteral("%1 %2（ONVIF 服务可用，取流将在播放时验证）").arg(maker, model)
                + (clockNotice.isEmpty() ? QString() : QStringLiteral("；") + clockNotice));
        }
        // Called directly rather than through post, on whichever thread delivers the SOAP answer.
        reply(result);
    });
}

}  // namespace

void run(const CameraDevice& device, double timeScale, QObject* context, DeviceStore::TestDone done)
{
    const Reply reply(context, std::move(done));
    LogCenter& log = LogCenter::shared();
    log.info(kCategory, QStringLiteral("测试设备 %1（%2）")
                            .arg(device.displayName(), CameraDevice::protocolRawValue(device.protocolType)));

    if (device.protocolType == CameraDevice::ProtocolType::Rtsp) {
        // For an RTSP device only rtspURL is checked. The other addresses play no part in this
        // test.
        if (!parsedAddress(device.rtspURL)) {
            const QString text = QStringLiteral("无效的 RTSP 地址");
            log.error(kCategory, text);
            reply.post(DeviceStore::TestResult::failure(text));
            return;
        }
        // The handshake and the 80 ms polls block; they get a thread of their own.
        std::thread([device, timeScale, reply] {
            reply.post(testRTSP(device.rtspURL, device.username, device.password, timeScale));
        }).detach();
        return;
    }

    const std::optional<QUrl> address = parsedAddress(device.onvifURL);
    if (!address) {
        const QString text = QStringLiteral("无效的 ONVIF 地址");
        log.error(kCategory, text);
        reply.post(DeviceStore::TestResult::failure(text));
        return;
    }
    testOnvif(*address, device, reply);
}

}  // namespace ConnectionTest
