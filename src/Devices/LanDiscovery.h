#pragma once

#include "Discovery/DiscoveryChannels.h"
#include "Discovery/StopFlag.h"

#include <thread>

class DeviceStore;

// Runs the discovery of a DeviceStore: the channels block on a worker thread, the
// results are merged and published on the GUI thread.
class LanDiscovery {
public:
    // Empty members of channels are filled with the real network's, which the destructor
    // can call off.
    LanDiscovery(DeviceStore& store, const DiscoveryChannels& channels, const DiscoveryInterfaces::Filter& filter,
                 double timeScale);
    ~LanDiscovery();  // calls off a run in progress and waits for its worker to end

    void autoDiscover(bool skipExisting);
    void scanOnvif();
    void scanOnvifPorts();

private:
    bool begin();
    void runInBackground(std::function<void()> work);
    void publish(const QList<OnvifDevice>& hosts);

    DeviceStore& m_store;
    StopFlag m_stop;
    DiscoveryChannels m_channels;
    double m_timeScale;
    std::thread m_worker;
};
