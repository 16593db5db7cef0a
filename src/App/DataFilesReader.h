#pragma once

#include "Devices/DeviceListFile.h"
#include "Events/EventHistoryFile.h"
#include "Onvif/CapabilityStore.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class QThread;

// Reads the data files on a worker thread, so the GUI thread keeps running (and answers a
// quit) however long a large or slow file takes; each result comes back on the GUI thread.
class DataFilesReader : public QObject {
    Q_OBJECT

public:
    struct Contents {
        DeviceListFileRead devices;
        std::optional<CapabilityStore::FileRead> capabilities;  // asked for with the shared stores
        std::optional<EventHistoryRead> events;                 // likewise
    };
    using Read = std::function<Contents(bool withSharedStores)>;

    // Reads the files of AppPaths.
    explicit DataFilesReader(QObject* parent = nullptr);
    // Reads with read instead.
    explicit DataFilesReader(Read read, QObject* parent = nullptr);
    // Waits for reads still running: each file has a size limit, so they end.
    ~DataFilesReader() override;

    // The device list, and with withSharedStores the capability cache and the event
    // history. done runs on this object's thread unless the reader is gone by then.
    void start(bool withSharedStores, std::function<void(Contents)> done);

    static Contents readFiles(bool withSharedStores);

private:
    Read m_read;
    QList<QThread*> m_running;
};
