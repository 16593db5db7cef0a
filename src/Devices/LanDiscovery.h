#pragma once

#include "Discovery/DiscoveryChannels.h"

#include <thread>

class DeviceStore;

// Runs the discovery of a DeviceStore: the channels block on a worker thread, the
// results are merged and published on the GUI thread.
class LanDiscovery {
public:
    LanDiscovery(DeviceStore& store, DiscoveryChannels channels, double timeScale);
    ~LanDiscovery();  // waits for a run in progress

    void autoDiscover(bool skipExisting);
    void scanOnvif();
    void scanOnvifPorts();

private:
    bool begin();
    void runInBackground(std::function<void()> work);
    void publish(const QList<OnvifDevice>& hosts);

    DeviceStore& m_store;
    DiscoveryChannels m_channels;
    double m_timeScale;
    std::thread m_worker;
};
