/*
 * Runs a one-shot probe of one address as a chain of steps, each started from the previous step's
 * callback. run() waits, scans on the thread pool and hands the open ports back to scanned(),
 * which logs them and tests an RTSP record. That test's result leads to testOnvif(), which tests
 * an ONVIF record only when a service address was inferred. end() then logs and calls the done
 * callback. The address and callback live in members between steps, so a second run() before done
 * overwrites them.
 */
#include "UI/Startup/AddFlowSelfTest.h"

#include "Log/LogCenter.h"
#include "Core/ReferenceTime.h"
#include "UI/Common/ScaledDelay.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>

namespace {

const QString kCategory = QStringLiteral("添加自测");

void note(const QString& line)
{
    LogCenter::shared().info(kCategory, line);
}

CameraDevice testRecord(const QString& name, CameraDevice::ProtocolType protocol,
                        const std::optional<CameraDevice>& donor)
{
    // Credentials come from the donor when one exists, else stay empty; the record is enabled and
    // stamped with the current reference time.
    CameraDevice device;
    device.name = name;
    device.protocolType = protocol;
    device.username = donor ? donor->username : QString();
    device.password = donor ? donor->password : QString();
    device.enabled = true;
    device.createdAt = ReferenceTime::now();
    return device;
}

}  // namespace

AddFlowSelfTest::AddFlowSelfTest(DeviceStore& store, Options options, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_options(options)
{
}

CameraDevice AddFlowSelfTest::rtspRecord(const QString& ip, const std::optional<PortScanner::PortHint>& hint,
                                         const std::optional<CameraDevice>& donor)
{
    CameraDevice device = testRecord(QStringLiteral("自测-RTSP"), CameraDevice::ProtocolType::Rtsp, donor);
    const QString path = hint ? QString::fromUtf8(hint->rtspPath) : QStringLiteral("/stream1");
    device.rtspURL = QStringLiteral("rtsp://") + ip + QStringLiteral(":554") + path;
    return device;
}

CameraDevice AddFlowSelfTest::onvifRecord(const QString& serviceURL, const std::optional<CameraDevice>& donor)
{
    CameraDevice device = testRecord(QStringLiteral("自测-ONVIF"), CameraDevice::ProtocolType::Onvif, donor);
    device.onvifURL = serviceURL;
    return device;
}

QString AddFlowSelfTest::verdict(const DeviceStore::TestResult& result)
{
    if (result.isSuccess())
        return QStringLiteral("✅ ") + result.message;
    QString message = result.message;
    // Failure text folds line breaks into spaces, so "refused\nretry" becomes "❌ refused retry".
    message.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("❌ ") + message;
}

std::optional<CameraDevice> AddFlowSelfTest::donor() const
{
    const QList<CameraDevice>& devices = m_store.devices();
    // Returns a copy of the first device, read afresh for each test, or nothing when the list is
    // empty.
    return devices.isEmpty() ? std::nullopt : std::optional(devices.first());
}

void AddFlowSelfTest::run(const QString& ip, std::function<void()> done)
{
    m_ip = ip;
    m_done = std::move(done);
    // The opening wait is kOpeningWaitMs times the scale: 30 s at 1.0, 3 s at 0.1.
    afterScaled(this, m_options.timeScale, std::chrono::milliseconds(kOpeningWaitMs), [this] {
        note(QStringLiteral("═══ 开始，目标 ") + m_ip + QStringLiteral(" ═══"));
        // The scan blocks; it runs on the pool and the result comes back to this thread.
        QThreadPool::globalInstance()->start([self = QPointer<AddFlowSelfTest>(this), ip = m_ip,
                                              timeout = kScanTimeout * m_options.timeScale] {
            // Only the address and the scaled time-out (kScanTimeout times the scale, 2.5 at 1.0)
            // are captured, so the pool thread never touches this object.
            const QList<PortScanner::PortHit> hits = PortScanner().scan({ip}, PortScanner::onvifPorts(), 4, timeout);
            // With a single address scanned only the first hit matters; no hit means an empty port
            // list.
            const QList<std::uint16_t> ports = hits.isEmpty() ? QList<std::uint16_t>() : hits.first().ports;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, ports] {
                    // The ports are queued to the application object's thread and dropped if the
                    // test object was destroyed in the meantime.
                    if (self)
                        self->scanned(ports);
                },
                Qt::QueuedConnection);
        });
    });
}

void AddFlowSelfTest::scanned(const QList<std::uint16_t>& ports)
{
    const std::optional<PortScanner::PortHint> hint = PortScanner::hint(ports);
    QStringList open;
    for (std::uint16_t port : ports)
        open << QString::number(port);
    note(QStringLiteral("① 端口扫描：") + (open.isEmpty() ? QStringLiteral("无命中") : open.join(QLatin1Char(',')))
         + QStringLiteral("　厂商线索=") + (hint ? QString::fromUtf8(hint->vendor) : QStringLiteral("未识别")));
    // The ONVIF address is inferred from the open ports; without one, the ONVIF test is skipped
    // later.
    const std::optional<QString> serviceURL = PortScanner::onvifServiceURL(m_ip, ports);
    if (serviceURL)
        note(QStringLiteral("   推断 ONVIF 地址：") + *serviceURL);

    const CameraDevice rtsp = rtspRecord(m_ip, hint, donor());
    // The ONVIF step starts only from this callback, so the two connection tests never overlap.
    m_store.test(rtsp, this, [this, rtsp, serviceURL](const DeviceStore::TestResult& result) {
        note(QStringLiteral("② RTSP 测试（") + rtsp.rtspURL + QStringLiteral("）：") + verdict(result));
        testOnvif(serviceURL);
    });
}

void AddFlowSelfTest::testOnvif(const std::optional<QString>& serviceURL)
{
    // No inferred address ends the run right after the RTSP test.
    if (!serviceURL)
        return end();
    m_store.test(onvifRecord(*serviceURL, donor()), this, [this](const DeviceStore::TestResult& result) {
        note(QStringLiteral("③ ONVIF 测试：") + verdict(result));
        end();
    });
}

void AddFlowSelfTest::end()
{
    note(QStringLiteral("═══ 结束 ═══"));
    if (m_done)
        m_done();
}
