#pragma once

#include "Events/EventMonitor.h"
#include "Log/LogEntry.h"
#include "Core/CameraDevice.h"
#include "Onvif/OnvifCapabilities.h"
#include "UI/Startup/SelfTestSwitches.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <utility>

class DeviceStore;
class PTZController;

// The PTZ and event-channel self-test: gives the event subscriptions time to come up,
// logs one line per ONVIF device's event channel, then runs the PTZ self-test of the
// first ONVIF device. Logs under "自测"; removes "PTZSelfTest" when it ends.
class FeatureSelfTest : public QObject {
    Q_OBJECT

public:
    struct Options {
        SwitchInputs switches;
        double timeScale = 1.0;  // the opening wait and the PTZ self-test's waits
    };

    using Line = std::pair<LogLevel, QString>;

    FeatureSelfTest(DeviceStore& store, Options options, QObject* parent = nullptr);
    ~FeatureSelfTest() override;

    void run(std::function<void()> done);

    // The event-channel summary of the ONVIF devices in list order; a device without a
    // subscription state counts as idle, one without capabilities as no PTZ, no topics.
    static QList<Line> eventChannelSummary(const QList<CameraDevice>& devices,
                                           const QHash<QUuid, EventMonitor::SubscriptionState>& states,
                                           const QHash<QUuid, OnvifCapabilities>& capabilities, qsizetype totalEvents);
    // The summary of the shared event monitor, capability store and event store.
    void logEventChannelSummary() const;

private:
    void testPTZ();
    void finish();

    DeviceStore& m_store;
    Options m_options;
    std::function<void()> m_done;
    QPointer<PTZController> m_controller;
};
