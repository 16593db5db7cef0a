#pragma once

#include "Core/CameraDevice.h"
#include "Devices/DeviceListFile.h"
#include "Discovery/DiscoveryChannels.h"
#include "Discovery/OnvifDevice.h"
#include "Log/WriteRetry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CredentialStore;
class LanDiscovery;

// The registry of the user's cameras, the only reader and writer of devices.json.
// Passwords live in the credential store (never in the file); the list, the discovery
// state and the found hosts are published on the GUI thread through the signals below.
class DeviceStore : public QObject {
    Q_OBJECT

public:
    struct TestResult {
        enum class Kind { Success, Failure };
        Kind kind = Kind::Failure;
        QString message;

        static TestResult success(const QString& text) { return {Kind::Success, text}; }
        static TestResult failure(const QString& text) { return {Kind::Failure, text}; }
        bool isSuccess() const { return kind == Kind::Success; }
        friend bool operator==(const TestResult&, const TestResult&) = default;
    };
    using TestDone = std::function<void(const TestResult&)>;

    // What the store works with; the default is the real file, keyring and network.
    struct Dependencies {
        QString fileURL;                              // "" = AppPaths::filePath("devices.json")
        std::shared_ptr<CredentialStore> credentials;  // null = the system keyring
        DiscoveryChannels channels;                   // empty members = the real network
        DiscoveryInterfaces::Filter interfaceFilter;  // null = DiscoveryInterfaces::isUsable
        double timeScale = 1.0;                       // scales every discovery and test wait
        int retryMs = 60000;                          // a failed write or backup is tried again
        // The list file as already read on a worker; none = the store reads it itself.
        std::optional<DeviceListFileRead> preread;
    };

    explicit DeviceStore(QObject* parent = nullptr);
    explicit DeviceStore(Dependencies dependencies, QObject* parent = nullptr);
    ~DeviceStore() override;

    const QList<CameraDevice>& devices() const { return m_devices; }
    bool isScanning() const { return m_isScanning; }
    const QList<OnvifDevice>& discovered() const { return m_discovered; }
    QString fileURL() const { return m_fileURL; }
    // True while passwords of the loaded list are still being read from the keyring.
    bool isLoadingCredentials() const { return m_pendingReads > 0; }

    // Each change is saved at once; the result is whether the list file was written.
    bool add(const CameraDevice& device);
    bool update(const CameraDevice& device);  // false (and no write) for an unknown id
    bool remove(const QUuid& id);
    bool save();

    // LAN discovery; results arrive in discovered(), isScanning() tells a run is on.
    void autoDiscover(bool skipExisting);
    void scanOnvif();
    void scanOnvifPorts();

    // Tests one camera as described (it need not be in the list). done runs once on the
    // GUI thread unless context has been destroyed by then.
    void test(const CameraDevice& device, QObject* context, TestDone done);

signals:
    void devicesChanged();
    void isScanningChanged(bool scanning);
    void discoveredChanged();
    void credentialsLoaded();
    void discoveryFinished();

private:
    void load(std::optional<DeviceListFileRead> preread);
    void loadPasswords();
    void publishArrivedPasswords();
    void migrateEmbeddedCredentials();
    void usePasswordsInAddresses();
    bool usesPasswordInAddresses(const CameraDevice& device) const;
    bool finishMigrationOnceRead();
    bool backupBeforeMigration(const QList<CameraDevice>& before);
    QByteArray encodeList() const;
    bool writeList();
    void retryPendingWrites();
    // Writes changed passwords; removes entries only when the file was written without them.
    void syncCredentials(bool removeEntries);
    void credentialWritten(const QUuid& id, const QString& secret, int outcome);
    void reportStoreUnavailable();
    void reportFileKeepsPasswords();
    void reportUnreadable();

    void setScanning(bool scanning);
    void setDiscovered(QList<OnvifDevice> hosts);
    friend class LanDiscovery;

    QList<CameraDevice> m_devices;
    bool m_isScanning = false;
    QList<OnvifDevice> m_discovered;
    QString m_fileURL;
    bool m_fileLocked = false;  // an unreadable list file that could not be set aside
    bool m_migrationPostponed = false;  // its backup could not be written
    bool m_retrying = false;
    WriteRetry m_writeRetry{QStringLiteral("设备"), QStringLiteral("设备清单已恢复写入"), [this] { retryPendingWrites(); }};
    std::shared_ptr<CredentialStore> m_credentials;
    // Passwords the keyring is known to hold, by device; drives the writes of save().
    std::map<QUuid, QString> m_storedSecrets;
    // Passwords that came from the list file and stay there, where they were, until the
    // keyring has them: in the old "password" field, or in the addresses they came in.
    struct HeldSecret {
        struct Addresses {
            std::array<QString, 3> original;  // RTSP, ONVIF, sub-stream as the file had them
            std::array<QString, 3> cleaned;   // the same without the credentials
        };
        QString secret;
        std::optional<Addresses> addresses;
    };
    std::map<QUuid, HeldSecret> m_unconfirmedFileSecrets;
    // A migration whose save waits for the keyring reads of the load.
    struct Migration {
        int devices = 0;
        QStringList hosts;
        std::map<QUuid, HeldSecret> embedded;  // passwords used where the keyring has none
    };
    std::optional<Migration> m_migration;
    // Passwords a camera uses from its addresses while their cleaning waits for its backup.
    std::map<QUuid, HeldSecret> m_passwordsInAddresses;
    QSet<QUuid> m_knownIds;
    // Devices that got a fresh identifier at load -> the one their password is filed under.
    std::map<QUuid, QUuid> m_passwordSources;
    int m_pendingReads = 0;
    struct ArrivedPassword {
        qsizetype position;  // where the device stood when its password was asked for
        QUuid id;
        QString secret;
    };
    std::vector<ArrivedPassword> m_arrivedPasswords;
    QTimer m_passwordsTimer;
    bool m_storeUnavailableReported = false;
    bool m_fileKeepsPasswordsReported = false;
    bool m_unreadableReported = false;
    std::unique_ptr<LanDiscovery> m_discovery;
    double m_timeScale = 1.0;
};
