/*
 * Test fixtures for UI tests: an in-memory credential store that answers asynchronously, a device
 * store whose list file lives in a given temporary folder, and builders for a sample camera device
 * and an intrusion alert. Each store made by makeStore gets its own MemoryCredentialStore, so
 * passwords saved through one store are not seen by another. Credential callbacks run only when
 * the event loop turns, so a test must spin it before expecting them.
 */
#pragma once

#include "Events/EventModels.h"
#include "Core/CameraDevice.h"
#include "Devices/CredentialStore.h"
#include "Devices/DeviceStore.h"

#include <QRect>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <memory>
#include <ostream>

// Places of widgets read as such in a failed expectation.
inline void PrintTo(const QRect& rect, std::ostream* os)
{
    *os << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

namespace uitest {

// Passwords in memory, answered on the next turn of the event loop like the keyring.
class MemoryCredentialStore : public CredentialStore {
public:
    void write(const QString& key, const QString& secret, WriteDone done) override
    {
        m_secrets[key] = secret;
        // The callback is queued rather than called inside write, so callers see the same ordering
        // as with an asynchronous keyring.
        QTimer::singleShot(0, [done] { done(Outcome::Ok); });
    }
    void read(const QString& key, ReadDone done) override
    {
        const auto found = m_secrets.find(key);
        const bool ok = found != m_secrets.end();
        // A missing key answers NotFound with an empty secret; a stored empty secret still answers
        // Ok.
        const QString secret = ok ? found->second : QString();
        QTimer::singleShot(0, [done, ok, secret] { done(ok ? Outcome::Ok : Outcome::NotFound, secret); });
    }
    void remove(const QString& key, WriteDone done) override
    {
        // Removing an absent key still answers Ok.
        m_secrets.erase(key);
        QTimer::singleShot(0, [done] { done(Outcome::Ok); });
    }

private:
    std::map<QString, QString> m_secrets;
};

// A device store over a private list file and in-memory passwords.
inline DeviceStore* makeStore(const QTemporaryDir& dir)
{
    DeviceStore::Dependencies dependencies;
    dependencies.fileURL = dir.filePath(QStringLiteral("devices.json"));
    dependencies.credentials = std::make_shared<MemoryCredentialStore>();
    // The store is returned from new with no parent, so the caller owns it and must delete it.
    return new DeviceStore(std::move(dependencies));
}

inline CameraDevice makeDevice(const QString& name, CameraDevice::ProtocolType protocol = CameraDevice::ProtocolType::Onvif)
{
    CameraDevice device;
    device.name = name;
    device.protocolType = protocol;
    device.onvifURL = QStringLiteral("http://127.0.0.1:1/onvif/device_service");
    device.rtspURL = QStringLiteral("rtsp://127.0.0.1:1/stream1");
    device.username = QStringLiteral("admin");
    device.password = QStringLiteral("pw");
    return device;
}

inline CameraEvent makeAlert(const QUuid& deviceID, const QDateTime& time = QDateTime::currentDateTime())
{
    CameraEvent event;
    event.deviceID = deviceID;
    event.deviceName = QStringLiteral("前门");
    event.kind = CameraEventKind::Intrusion;
    event.active = true;
    event.timestamp = time;
    return event;
}

}  // namespace uitest
