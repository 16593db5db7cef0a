/*
 * Runs a connection test for one camera: it logs the device, checks the RTSP or ONVIF address
 * chosen by protocol, and reports a result through done. Every path hands the result to finish, so
 * done runs from a zero-delay timer on context, not inside run.
 */
#include "Model/ConnectionTest.h"

#include "Log/LogCenter.h"

#include <QTimer>
#include <QUrl>

namespace ConnectionTest {

namespace {
const QString kCategory = QStringLiteral("测试");

// A zero timer keeps done from running before run returns. Bound to context, the call is dropped
// if context is destroyed first.
void finish(QObject* context, DeviceStore::TestDone done, DeviceStore::TestResult result)
{
    QTimer::singleShot(0, context, [done = std::move(done), result] { done(result); });
}
}  // namespace

void run(const CameraDevice& device, double, QObject* context, DeviceStore::TestDone done)
{
    LogCenter& log = LogCenter::shared();
    log.info(kCategory, QStringLiteral("测试设备 %1（%2）")
                            .arg(device.displayName(), CameraDevice::protocolRawValue(device.protocolType)));
    const bool rtsp = device.protocolType == CameraDevice::ProtocolType::Rtsp;
    const QString text = rtsp ? QStringLiteral("无效的 RTSP 地址") : QStringLiteral("无效的 ONVIF 地址");
    const QUrl url(rtsp ? device.rtspURL : device.onvifURL, QUrl::StrictMode);
    // Strict parsing can accept an address and still leave the scheme or host empty. For example,
    // a bare host with no scheme parses as a path, so this check is needed too.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        log.error(kCategory, text);
        finish(context, std::move(done), DeviceStore::TestResult::failure(text));
        return;
    }
    finish(context, std::move(done), DeviceStore::TestResult::failure(QStringLiteral("未实现")));
}

}  // namespace ConnectionTest
