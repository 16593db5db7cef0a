#include "Devices/DeviceStore.h"

#include "Core/AppPaths.h"
#include "Core/AtomicFile.h"
#include "Log/LogCenter.h"
#include "Log/Redaction.h"
#include "Devices/ConnectionTest.h"
#include "Devices/KeychainCredentialStore.h"
#include "Devices/LanDiscovery.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

const QString kCategory = QStringLiteral("设备");

// "2025-03-01T08-15-30Z": ISO 8601 UTC to the second, safe in a file name.
QString fileStamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).replace(u':', u'-');
}

}  // namespace

DeviceStore::DeviceStore(QObject* parent) : DeviceStore(Dependencies{}, parent) {}

DeviceStore::DeviceStore(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      m_fileURL(dependencies.fileURL.isEmpty() ? AppPaths::filePath(QStringLiteral("devices.json"))
                                               : dependencies.fileURL),
      m_credentials(dependencies.credentials ? std::move(dependencies.credentials)
                                             : std::make_shared<KeychainCredentialStore>()),
      m_timeScale(dependencies.timeScale)
{
    const DiscoveryInterfaces::Filter filter =
        dependencies.interfaceFilter ? dependencies.interfaceFilter : DiscoveryInterfaces::Filter(DiscoveryInterfaces::isUsable);
    m_discovery = std::make_unique<LanDiscovery>(*this, dependencies.channels.completed(filter, m_timeScale),
                                                 m_timeScale);
    load();
}

DeviceStore::~DeviceStore() = default;

// ---- Loading ----

void DeviceStore::load()
{
    QDir().mkpath(QFileInfo(m_fileURL).absolutePath());
    QFile file(m_fileURL);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        setAsideCorrupt(QStringLiteral("无法读取（%1）").arg(file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (!decodeList(bytes)) {
        setAsideCorrupt(QStringLiteral("内容无法解析"));
        return;
    }
    if (!m_devices.isEmpty())
        emit devicesChanged();
    loadPasswords();
    const bool saved = migrateEmbeddedCredentials();
    if (!saved && !m_unconfirmedFileSecrets.empty())
        syncCredentials(false);  // the file keeps these until the keyring confirms them
}

bool DeviceStore::decodeList(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return false;
    QList<CameraDevice> devices;
    for (const QJsonValue& value : document.array()) {
        std::optional<CameraDevice> device = CameraDevice::fromJson(value);
        if (!device)
            return false;
        devices.append(*device);
    }
    m_devices = devices;
    return true;
}

// A list we cannot read is kept for the user to inspect and is never overwritten.
void DeviceStore::setAsideCorrupt(const QString& reason)
{
    QString target = m_fileURL + QStringLiteral(".corrupt-") + fileStamp();
    for (int n = 2; QFile::exists(target); ++n)
        target = m_fileURL + QStringLiteral(".corrupt-") + fileStamp() + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(m_fileURL, target)) {
        LogCenter::shared().error(kCategory, QStringLiteral("设备清单%1，已另存为 %2，以空清单启动")
                                                 .arg(reason, QFileInfo(target).fileName()));
        return;
    }
    m_fileLocked = true;
    LogCenter::shared().error(kCategory,
                              QStringLiteral("设备清单%1，且无法移到一旁；本次运行不会覆盖它").arg(reason));
}

void DeviceStore::loadPasswords()
{
    for (const CameraDevice& device : std::as_const(m_devices)) {
        if (!device.password.isEmpty()) {
            m_unconfirmedFileSecrets[device.id] = device.password;
            continue;
        }
        ++m_pendingReads;
        const QUuid id = device.id;
        m_credentials->read(CameraDevice::identifierText(id),
                            [this, id, guard = QPointer<DeviceStore>(this)](CredentialStore::Outcome outcome,
                                                                              const QString& secret) {
                                if (!guard)
                                    return;
                                --m_pendingReads;
                                if (outcome == CredentialStore::Outcome::Unavailable)
                                    reportStoreUnavailable();
                                if (outcome == CredentialStore::Outcome::Ok && !secret.isEmpty()) {
                                    m_storedSecrets[id] = secret;
                                    for (CameraDevice& d : m_devices) {
                                        if (d.id == id && d.password.isEmpty()) {
                                            d.password = secret;
                                            emit devicesChanged();
                                            break;
                                        }
                                    }
                                }
                                if (m_pendingReads == 0)
                                    emit credentialsLoaded();
                            });
    }
    if (m_pendingReads == 0)
        QMetaObject::invokeMethod(this, &DeviceStore::credentialsLoaded, Qt::QueuedConnection);
}

bool DeviceStore::migrateEmbeddedCredentials()
{
    const QList<CameraDevice> before = m_devices;
    int migrated = 0;
    QStringList hosts;
    for (CameraDevice& device : m_devices) {
        const Redaction::SplitAddress rtsp = Redaction::split(device.rtspURL);
        const Redaction::SplitAddress onvif = Redaction::split(device.onvifURL);
        const Redaction::SplitAddress sub = Redaction::split(device.subStreamURL);
        if (rtsp.address == device.rtspURL && onvif.address == device.onvifURL && sub.address == device.subStreamURL)
            continue;
        ++migrated;
        for (const Redaction::SplitAddress* split : {&rtsp, &onvif, &sub}) {
            if (device.username.isEmpty())
                device.username = split->user;
        }
        if (device.password.isEmpty()) {
            for (const Redaction::SplitAddress* split : {&rtsp, &onvif, &sub}) {
                if (!split->password.isEmpty()) {
                    device.password = split->password;
                    m_unconfirmedFileSecrets[device.id] = device.password;
                    break;
                }
            }
        }
        device.rtspURL = rtsp.address;
        device.onvifURL = onvif.address;
        device.subStreamURL = sub.address;
        const QUrl url(rtsp.address);
        if (url.isValid() && !url.host().isEmpty())
            hosts << url.host();
    }
    if (migrated == 0)
        return false;
    backupBeforeMigration(before);
    emit devicesChanged();
    save();
    LogCenter::shared().warn(kCategory, QStringLiteral("已清洗 %1 台设备地址中内嵌的明文凭据（迁移至独立字段）：%2")
                                            .arg(migrated)
                                            .arg(hosts.join(QStringLiteral(", "))));
    return true;
}

void DeviceStore::backupBeforeMigration(const QList<CameraDevice>& before)
{
    QJsonArray array;
    for (CameraDevice device : before) {
        device.rtspURL = Redaction::mask(device.rtspURL);
        device.onvifURL = Redaction::mask(device.onvifURL);
        device.subStreamURL = Redaction::mask(device.subStreamURL);
        array.append(device.toJson());
    }
    const QString name = QFileInfo(m_fileURL).fileName() + QStringLiteral(".bak-") + fileStamp();
    const QString path = QFileInfo(m_fileURL).absolutePath() + QLatin1Char('/') + name;
    QString error;
    if (writeFileAtomically(path, QJsonDocument(array).toJson(QJsonDocument::Compact), &error))
        LogCenter::shared().info(kCategory, QStringLiteral("清洗前已备份设备清单 → ") + name);
    else
        LogCenter::shared().warn(kCategory, QStringLiteral("清洗前备份设备清单失败：") + error);
}

// ---- Changes ----

bool DeviceStore::add(const CameraDevice& device)
{
    m_devices.append(device);
    emit devicesChanged();
    return save();
}

bool DeviceStore::update(const CameraDevice& device)
{
    for (CameraDevice& existing : m_devices) {
        if (existing.id == device.id) {
            existing = device;
            emit devicesChanged();
            return save();
        }
    }
    return false;
}

bool DeviceStore::remove(const QUuid& id)
{
    const qsizetype removed = m_devices.removeIf([&](const CameraDevice& d) { return d.id == id; });
    if (removed > 0)
        emit devicesChanged();
    m_unconfirmedFileSecrets.erase(id);
    m_storedSecrets[id];  // make sure the sync removes its entry, whatever we knew of it
    return save();
}

// ---- Saving ----

QByteArray DeviceStore::encodeList() const
{
    QJsonArray array;
    for (const CameraDevice& device : m_devices) {
        QJsonObject object = device.toJson();
        const auto held = m_unconfirmedFileSecrets.find(device.id);
        if (held != m_unconfirmedFileSecrets.end() && held->second == device.password)
            object.insert(QStringLiteral("password"), held->second);  // already in the file; kept until the keyring has it
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

bool DeviceStore::save()
{
    if (m_fileLocked) {
        syncCredentials(false);
        LogCenter::shared().error(kCategory, QStringLiteral("设备清单保存失败：原文件无法读取，为免覆盖未写入"));
        return false;
    }
    QString error;
    const bool written = writeFileAtomically(m_fileURL, encodeList(), &error);
    // While the file on disk still lists a device, its keyring entry stays.
    syncCredentials(written);
    if (!written)
        LogCenter::shared().error(kCategory, QStringLiteral("设备清单保存失败：") + error);
    return written;
}

void DeviceStore::syncCredentials(bool removeEntries)
{
    QSet<QUuid> listed;
    for (const CameraDevice& device : std::as_const(m_devices)) {
        listed.insert(device.id);
        const auto known = m_storedSecrets.find(device.id);
        const QString key = CameraDevice::identifierText(device.id);
        if (!device.password.isEmpty()) {
            if (known != m_storedSecrets.end() && known->second == device.password)
                continue;
            m_storedSecrets[device.id] = device.password;  // assumed stored; undone on failure
            const QUuid id = device.id;
            const QString secret = device.password;
            m_credentials->write(key, secret, [this, id, secret, guard = QPointer<DeviceStore>(this)](
                                                  CredentialStore::Outcome outcome) {
                if (guard)
                    credentialWritten(id, secret, static_cast<int>(outcome));
            });
        } else if (known != m_storedSecrets.end() && removeEntries) {
            m_storedSecrets.erase(known);
            m_credentials->remove(key, [](CredentialStore::Outcome) {});
        }
    }
    for (auto it = m_storedSecrets.begin(); it != m_storedSecrets.end();) {
        if (listed.contains(it->first) || !removeEntries) {
            ++it;
            continue;
        }
        m_credentials->remove(CameraDevice::identifierText(it->first), [](CredentialStore::Outcome) {});
        it = m_storedSecrets.erase(it);
    }
}

void DeviceStore::credentialWritten(const QUuid& id, const QString& secret, int outcome)
{
    if (static_cast<CredentialStore::Outcome>(outcome) != CredentialStore::Outcome::Ok) {
        const auto known = m_storedSecrets.find(id);
        if (known != m_storedSecrets.end() && known->second == secret)
            m_storedSecrets.erase(known);  // the next save tries again
        reportStoreUnavailable();
        return;
    }
    const auto held = m_unconfirmedFileSecrets.find(id);
    if (held == m_unconfirmedFileSecrets.end() || held->second != secret)
        return;
    m_unconfirmedFileSecrets.erase(held);
    if (!m_fileLocked) {
        QString error;
        if (!writeFileAtomically(m_fileURL, encodeList(), &error))
            LogCenter::shared().error(kCategory, QStringLiteral("设备清单保存失败：") + error);
    }
}

void DeviceStore::reportStoreUnavailable()
{
    if (m_storeUnavailableReported)
        return;
    m_storeUnavailableReported = true;
    LogCenter::shared().warn(kCategory, QStringLiteral("凭据存储（系统钥匙串）不可用：密码仅保存在内存中，不会写入文件"));
}

// ---- Discovery and connection test ----

void DeviceStore::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    emit isScanningChanged(scanning);
}

void DeviceStore::setDiscovered(QList<OnvifDevice> hosts)
{
    m_discovered = std::move(hosts);
    emit discoveredChanged();
}

void DeviceStore::autoDiscover(bool skipExisting)
{
    m_discovery->autoDiscover(skipExisting);
}

void DeviceStore::scanOnvif()
{
    m_discovery->scanOnvif();
}

void DeviceStore::scanOnvifPorts()
{
    m_discovery->scanOnvifPorts();
}

void DeviceStore::test(const CameraDevice& device, QObject* context, TestDone done)
{
    ConnectionTest::run(device, m_timeScale, context, std::move(done));
}
