#pragma once

#include "Core/CameraDevice.h"
#include "Devices/DeviceStore.h"
#include "Discovery/PortScanner.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// Probes one camera address the way the add and scan flows find cameras (port scan,
// vendor hint, inferred ONVIF address) and runs the connection test on an RTSP and an
// ONVIF record made for it, adding nothing to the device list. Logs under "添加自测".
class AddFlowSelfTest : public QObject {
    Q_OBJECT

public:
    struct Options {
        double timeScale = 1.0;  // the opening wait and the scan's time-out
    };

    static constexpr int kOpeningWaitMs = 30000;
    static constexpr double kScanTimeout = 2.5;

    AddFlowSelfTest(DeviceStore& store, Options options, QObject* parent = nullptr);

    // ip must be a dotted IPv4 address (the switch checks it).
    void run(const QString& ip, std::function<void()> done);

    // The two test records; the donor (the first listed device) lends its credentials.
    static CameraDevice rtspRecord(const QString& ip, const std::optional<PortScanner::PortHint>& hint,
                                   const std::optional<CameraDevice>& donor);
    static CameraDevice onvifRecord(const QString& serviceURL, const std::optional<CameraDevice>& donor);
    // "✅ message", or "❌ message" on one line.
    static QString verdict(const DeviceStore::TestResult& result);

private:
    void scanned(const QList<std::uint16_t>& ports);
    void testOnvif(const std::optional<QString>& serviceURL);
    void end();
    std::optional<CameraDevice> donor() const;

    DeviceStore& m_store;
    Options m_options;
    QString m_ip;
    std::function<void()> m_done;
};
