/*
 * Keeps the user's camera list in memory, loads it from the list file and copies each password
 * into a credential store. Loading takes the file's devices, asks the keyring for each password
 * the file lacks, and strips credentials embedded in addresses once a backup copy of the list is
 * written; that cleaned list is saved only after every keyring read has answered. Each change
 * emits devicesChanged and saves: the file is written atomically, then syncCredentials writes
 * changed passwords and deletes keyring entries only after a successful write. A password that
 * came from the file stays in it, where it was, until the keyring confirms its write, and the list
 * is then rewritten without it.
 */
#include "Devices/DeviceStore.h"

#include "Core/AppPaths.h"
#include "Core/AtomicFile.h"
#include "Core/FileAside.h"
#include "Core/TextTrim.h"
#include "Log/LogCenter.h"
#include "Log/Redaction.h"
#include "Devices/ConnectionTest.h"
#include "Devices/DeviceListFile.h"
#include "Devices/KeychainCredentialStore.h"
#include "Devices/LanDiscovery.h"
#include "Rtsp/RTSPAddress.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

const QString kCategory = QStringLiteral("设备");
constexpr int kPasswordBatchMs = 50;

// Two invalid URLs count as the same target and a valid one never matches an invalid one; two
// valid ones must be equal.
bool sameTarget(const QUrl& a, const QUrl& b)
{
    return a.isValid() == b.isValid() && (!a.isValid() || a == b);
}

// The split of an address, or the address as it stands when the client would connect
// elsewhere once it is rewritten: moving credentials must never move the camera.
Redaction::SplitAddress movableSplit(const QString& address)
{
    // If splitting changed the address and the cleaned form resolves to a different target than
    // the original, the address is kept whole with no user or password, so nothing is moved out of
    // it.
    Redaction::SplitAddress split = Redaction::split(address);
    if (split.address != address
        && !sameTarget(RTSPAddress::target(split.address).url, RTSPAddress::target(address).url))
        return {address, {}, {}};
    return split;
}

// The address as the backup keeps it: without the password the client would take from
// it. One it reads without credentials stays whole, even where mask, which hides whatever
// any reading takes for a password ("admin:12/34@cam"), would cut its host and path.
QString backedUp(const QString& address)
{
    // Nothing to strip means the split leaves the address equal to its trimmed form; only then is
    // the address kept unmasked.
    if (Redaction::split(address).address == trimSpacesAndTabs(address))
        return address;
    return Redaction::mask(address);
}

QString hostOf(const QString& address)
{
    // An invalid URL yields an empty host, which the migration skips when it collects one host per
    // device for its log line.
    const QUrl url(address);
    return url.isValid() ? url.host() : QString();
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
    // A null filter in the dependencies falls back to DiscoveryInterfaces::isUsable.
    const DiscoveryInterfaces::Filter filter =
        dependencies.interfaceFilter ? dependencies.interfaceFilter : DiscoveryInterfaces::Filter(DiscoveryInterfaces::isUsable);
    // LanDiscovery is a friend and publishes through setScanning and setDiscovered on this store.
    m_discovery = std::make_unique<LanDiscovery>(*this, dependencies.channels, filter, m_timeScale);
    m_writeRetry.setInterval(dependencies.retryMs);
    // Single-shot: the first arriving password starts it, and every answer within the next 50 ms
    // goes out in one batch.
    m_passwordsTimer.setSingleShot(true);
    m_passwordsTimer.setInterval(kPasswordBatchMs);
    connect(&m_passwordsTimer, &QTimer::timeout, this, &DeviceStore::publishArrivedPasswords);
    // Loading runs last because keyring callbacks may use the timer and the other members set up
    // above.
    load(std::move(dependencies.preread));
}

DeviceStore::~DeviceStore() = default;

// ---- Loading ----

void DeviceStore::load(std::optional<DeviceListFileRead> preread)
{
    // A preread result, from a worker thread, is used as is; otherwise the file is read here on
    // this thread.
    DeviceListFileRead read = preread ? std::move(*preread) : readDeviceListFile(m_fileURL);
    m_fileLocked = read.fileLocked;
    m_devices = std::move(read.devices);
    m_passwordSources = std::move(read.renamedFrom);
    // An empty list emits nothing, since views already start empty.
    if (!m_devices.isEmpty())
        emit devicesChanged();
    // Reads are counted before the migration runs, so finishMigrationOnceRead can see whether
    // keyring answers are still due.
    loadPasswords();
    migrateEmbeddedCredentials();
    // The migration is saved right away only when no keyring read is pending; otherwise the last
    // read's callback finishes it.
    const bool saved = m_migration && finishMigrationOnceRead();
    // With no save, passwords found in the file are sent to the keyring without removing any
    // entry, as the file was not rewritten.
    if (!saved && !m_unconfirmedFileSecrets.empty())
        syncCredentials(false);  // the file keeps these until the keyring confirms them
}

void DeviceStore::loadPasswords()
{
    for (qsizetype position = 0; position < m_devices.size(); ++position) {
        const CameraDevice& device = m_devices.at(position);
        // A password already in the file needs no keyring read; it is held, with no addresses,
        // until the keyring confirms it.
        if (!device.password.isEmpty()) {
            m_unconfirmedFileSecrets[device.id] = HeldSecret{device.password, std::nullopt};
            continue;
        }
        // Counted before the request is made, so each callback's decrement has a matching
        // increment.
        ++m_pendingReads;
        const QUuid id = device.id;
        const auto source = m_passwordSources.find(id);
        // A device given a fresh identifier at load reads its password under the identifier it
        // replaced.
        m_credentials->read(CameraDevice::identifierText(source == m_passwordSources.end() ? id : source->second),
                            [this, id, position, guard = QPointer<DeviceStore>(this)](
                                CredentialStore::Outcome outcome, const QString& secret) {
                                // The store may be gone when the keyring answers; the answer is
                                // then dropped.
                                if (!guard)
                                    return;
                                --m_pendingReads;
                                if (outcome == CredentialStore::Outcome::Unavailable)
                                    reportUnreadable();
                                // NotFound, Unavailable or an empty secret leave the password
                                // empty; only a non-empty Ok answer is recorded and queued for the
                                // batch.
                                if (outcome == CredentialStore::Outcome::Ok && !secret.isEmpty()) {
                                    m_storedSecrets[id] = secret;
                                    m_arrivedPasswords.push_back({position, id, secret});
                                    if (!m_passwordsTimer.isActive())
                                        m_passwordsTimer.start();
                                }
                                // The last answer flushes the batch at once, then fills passwords
                                // from addresses where the keyring had none, finishes any
                                // migration and announces the load.
                                if (m_pendingReads == 0) {
                                    publishArrivedPasswords();
                                    usePasswordsInAddresses();
                                    finishMigrationOnceRead();
                                    emit credentialsLoaded();
                                }
                            });
    }
    // Queued so the signal arrives after the constructor returns and listeners have had the chance
    // to connect.
    if (m_pendingReads == 0)
        QMetaObject::invokeMethod(this, &DeviceStore::credentialsLoaded, Qt::QueuedConnection);
}

// Keyring answers are put into the list in batches: one change (and one copy of a list a
// view shares) per batch instead of one per device, which a very long list cannot afford.
void DeviceStore::publishArrivedPasswords()
{
    m_passwordsTimer.stop();
    if (m_arrivedPasswords.empty())
        return;
    bool changed = false;
    for (const ArrivedPassword& arrived : m_arrivedPasswords) {
        qsizetype position = arrived.position;
        // The stored position is tried first; if the list has shifted, for example after a
        // removal, the device is found by id, and -1 means it is gone.
        if (position >= m_devices.size() || m_devices.at(position).id != arrived.id) {  // the list changed meanwhile
            const auto found = std::find_if(m_devices.cbegin(), m_devices.cend(),
                                            [&](const CameraDevice& d) { return d.id == arrived.id; });
            position = found == m_devices.cend() ? -1 : found - m_devices.cbegin();
        }
        // Only an empty password is filled, so one the user set while the read was pending is
        // kept.
        if (position >= 0 && m_devices.at(position).password.isEmpty()) {
            m_devices[position].password = arrived.secret;
            changed = true;
        }
    }
    m_arrivedPasswords.clear();
    if (changed)
        emit devicesChanged();
}

// Addresses and user names are cleaned at once; an embedded password waits for the
// keyring's answer, which wins over it (finishMigrationOnceRead).
void DeviceStore::migrateEmbeddedCredentials()
{
    // The list before cleaning is kept both for the backup and to put the addresses back if the
    // backup fails.
    const QList<CameraDevice> before = m_devices;
    Migration migration;
    for (CameraDevice& device : m_devices) {
        const Redaction::SplitAddress rtsp = movableSplit(device.rtspURL);
        const Redaction::SplitAddress onvif = movableSplit(device.onvifURL);
        const Redaction::SplitAddress sub = movableSplit(device.subStreamURL);
        // A device none of whose three addresses changes under movableSplit is left out of the
        // migration and its count.
        if (rtsp.address == device.rtspURL && onvif.address == device.onvifURL && sub.address == device.subStreamURL)
            continue;
        ++migration.devices;
        // An empty user name takes the first non-empty user found in order RTSP, ONVIF,
        // sub-stream.
        for (const Redaction::SplitAddress* split : {&rtsp, &onvif, &sub}) {
            if (device.username.isEmpty())
                device.username = split->user;
        }
        // An embedded password is considered only for a device without one, or for one still using
        // the password from its addresses on a retry.
        if (device.password.isEmpty() || usesPasswordInAddresses(device)) {
            for (const Redaction::SplitAddress* split : {&rtsp, &onvif, &sub}) {
                // The first non-empty password in the same order is held together with the
                // original and cleaned address triples.
                if (!split->password.isEmpty()) {
                    // Until the keyring has it, the file keeps it where it was: in the address.
                    migration.embedded[device.id] = HeldSecret{
                        split->password, HeldSecret::Addresses{{device.rtspURL, device.onvifURL, device.subStreamURL},
                                                               {rtsp.address, onvif.address, sub.address}}};
                    break;
                }
            }
        }
        device.rtspURL = rtsp.address;
        device.onvifURL = onvif.address;
        device.subStreamURL = sub.address;
        for (const Redaction::SplitAddress* split : {&rtsp, &onvif, &sub}) {
            if (const QString host = hostOf(split->address); !host.isEmpty()) {
                migration.hosts << host;
                break;
            }
        }
    }
    // Rebuilt on each run; after a successful backup it stays empty.
    m_passwordsInAddresses.clear();
    if (migration.devices == 0)
        return;
    // On failure only the addresses are restored; user names taken from them stay, which is why
    // the list is compared with the copy below.
    if (!backupBeforeMigration(before)) {
        // No copy of the list as it was: no address is rewritten until one can be written.
        // Meanwhile each camera uses the credentials its addresses carry.
        for (qsizetype i = 0; i < m_devices.size(); ++i) {
            m_devices[i].rtspURL = before.at(i).rtspURL;
            m_devices[i].onvifURL = before.at(i).onvifURL;
            m_devices[i].subStreamURL = before.at(i).subStreamURL;
        }
        m_passwordsInAddresses = std::move(migration.embedded);
        m_migrationPostponed = true;
        // The retry timer later calls retryPendingWrites, which runs this migration again.
        m_writeRetry.schedule();
        if (m_devices != before)
            emit devicesChanged();
        // Fills passwords from the addresses now if no keyring read is pending; otherwise the last
        // read does it.
        usePasswordsInAddresses();
        return;
    }
    emit devicesChanged();
    m_migration = std::move(migration);
}

// Where the keyring has no password for a camera whose move is put off, it uses the one
// in its addresses; the keyring's wins.
void DeviceStore::usePasswordsInAddresses()
{
    // Waits for all keyring reads so a password from the keyring always takes precedence.
    if (m_pendingReads > 0)
        return;
    bool filled = false;
    for (CameraDevice& device : m_devices) {
        const auto held = m_passwordsInAddresses.find(device.id);
        if (held == m_passwordsInAddresses.end())
            continue;
        if (device.password.isEmpty()) {
            device.password = held->second.secret;
            filled = true;
        } else if (device.password != held->second.secret) {
            m_passwordsInAddresses.erase(held);
        }
    }
    if (filled)
        emit devicesChanged();
}

bool DeviceStore::usesPasswordInAddresses(const CameraDevice& device) const
{
    const auto held = m_passwordsInAddresses.find(device.id);
    // True only while the device still has the same password and its addresses are still the
    // uncleaned originals.
    return held != m_passwordsInAddresses.end() && held->second.secret == device.password && held->second.addresses
        && held->second.addresses->original == std::array<QString, 3>{device.rtspURL, device.onvifURL, device.subStreamURL};
}

bool DeviceStore::finishMigrationOnceRead()
{
    // Returns false while any keyring read is outstanding; the last read's callback calls it
    // again.
    if (!m_migration || m_pendingReads > 0)
        return false;
    // Taken out before saving so encodeList no longer treats these passwords as awaiting the
    // keyring.
    const Migration migration = std::move(*m_migration);
    m_migration.reset();
    bool filled = false;
    for (CameraDevice& device : m_devices) {
        const auto embedded = migration.embedded.find(device.id);
        if (embedded == migration.embedded.end())
            continue;
        if (device.password.isEmpty()) {
            device.password = embedded->second.secret;
            filled = true;
        } else if (device.password != embedded->second.secret) {
            // The embedded password is dropped and not kept in the file.
            continue;  // the keyring had one (or the user has set one since)
        }
        // Kept with its addresses, so encodeList writes the original addresses back until the
        // keyring confirms the password.
        m_unconfirmedFileSecrets[device.id] = embedded->second;
    }
    if (filled)
        emit devicesChanged();
    // Writes the cleaned list and starts the keyring writes; returning true tells load that no
    // extra sync is needed.
    save();
    LogCenter::shared().warn(kCategory, QStringLiteral("已清洗 %1 台设备地址中内嵌的明文凭据（迁移至独立字段）：%2")
                                            .arg(migration.devices)
                                            .arg(migration.hosts.join(QStringLiteral(", "))));
    return true;
}

bool DeviceStore::backupBeforeMigration(const QList<CameraDevice>& before)
{
    QJsonArray array;
    // Each copy is taken by value so the addresses can be masked without touching the list.
    for (CameraDevice device : before) {
        device.rtspURL = backedUp(device.rtspURL);
        device.onvifURL = backedUp(device.onvifURL);
        device.subStreamURL = backedUp(device.subStreamURL);
        array.append(device.toJson());
    }
    // The backup sits next to the list file, named after it with ".bak-" and a stamp from
    // FileAside.
    const QString name = QFileInfo(m_fileURL).fileName() + QStringLiteral(".bak-") + FileAside::stamp();
    const QString path = QFileInfo(m_fileURL).absolutePath() + QLatin1Char('/') + name;
    QString error;
    if (!writeFileAtomically(path, QJsonDocument(array).toJson(QJsonDocument::Compact), &error)) {
        // A failed retry stays silent; the first failure was already logged.
        if (!m_retrying)
            LogCenter::shared().warn(kCategory, QStringLiteral("清洗前备份设备清单失败：") + error
                                                + QStringLiteral("；地址中的凭据暂不迁移，稍后重试"));
        return false;
    }
    LogCenter::shared().info(kCategory, QStringLiteral("清洗前已备份设备清单 → ") + name);
    return true;
}

// ---- Changes ----

bool DeviceStore::add(const CameraDevice& device)
{
    // The signal goes out before the write, so views show the change even when the save fails; the
    // result tells the caller.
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
    // Every device with this id is removed.
    const qsizetype removed = m_devices.removeIf([&](const CameraDevice& d) { return d.id == id; });
    if (removed > 0)
        emit devicesChanged();
    m_unconfirmedFileSecrets.erase(id);
    m_passwordsInAddresses.erase(id);
    // operator[] inserts an entry if none exists, so the sync after a successful write removes
    // this id's keyring entry even if no password for it was known.
    m_storedSecrets[id];  // make sure the sync removes its entry, whatever we knew of it
    return save();
}

// ---- Saving ----

QByteArray DeviceStore::encodeList() const
{
    QJsonArray array;
    for (const CameraDevice& device : m_devices) {
        QJsonObject object = device.toJson();
        const HeldSecret* kept = nullptr;
        const auto held = m_unconfirmedFileSecrets.find(device.id);
        // A file password is written back only while the device still has that same password.
        if (held != m_unconfirmedFileSecrets.end() && held->second.secret == device.password) {
            kept = &held->second;
        } else if (m_migration && device.password.isEmpty()) {
            const auto waiting = m_migration->embedded.find(device.id);  // still waiting for the keyring's answer
            if (waiting != m_migration->embedded.end())
                kept = &waiting->second;
        }
        if (kept) {
            // Already in the file; kept where the user had it until the keyring has it.
            const std::optional<HeldSecret::Addresses>& addresses = kept->addresses;
            const std::array<QString, 3> current{device.rtspURL, device.onvifURL, device.subStreamURL};
            // If the addresses are still the cleaned ones, the originals go back in with the
            // password inside; if the user has since edited an address, the password goes into the
            // password field instead.
            if (addresses && addresses->cleaned == current) {
                object.insert(QStringLiteral("rtspURL"), addresses->original[0]);
                object.insert(QStringLiteral("onvifURL"), addresses->original[1]);
                object.insert(QStringLiteral("subStreamURL"), addresses->original[2]);
            } else {
                object.insert(QStringLiteral("password"), kept->secret);
            }
        }
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

bool DeviceStore::save()
{
    // A file that could not be set aside is never overwritten; passwords still go to the keyring,
    // but no entry is removed.
    if (m_fileLocked) {
        syncCredentials(false);
        LogCenter::shared().error(kCategory, QStringLiteral("设备清单保存失败：原文件无法读取，为免覆盖未写入"));
        return false;
    }
    const bool written = writeList();
    // While the file on disk still lists a device, its keyring entry stays.
    syncCredentials(written);
    return written;
}

// A failed write (a full disk) is tried again at the next change and by the retry timer.
bool DeviceStore::writeList()
{
    QString error;
    // The file is written atomically, so a failed write leaves the previous list in place.
    const bool written = writeFileAtomically(m_fileURL, encodeList(), &error);
    if (!written && !m_retrying)  // a retry that fails again has nothing new to say
        LogCenter::shared().error(kCategory, QStringLiteral("设备清单保存失败：") + error);
    // Whether it was written is passed to the retry helper, and its answer is returned.
    return m_writeRetry.record(written);
}

void DeviceStore::retryPendingWrites()
{
    // The flag silences repeated failure logs for the whole retry; the guard clears it on every
    // return path.
    m_retrying = true;
    const auto done = qScopeGuard([this] { m_retrying = false; });
    // A postponed migration is tried first; if its backup now succeeds and it finishes, it has
    // saved already.
    if (m_migrationPostponed) {
        m_migrationPostponed = false;
        migrateEmbeddedCredentials();
        if (m_migration && finishMigrationOnceRead())
            return;
    }
    // Otherwise a save is made only while writes are still failing.
    if (m_writeRetry.isFailing())
        save();
}

void DeviceStore::syncCredentials(bool removeEntries)
{
    QSet<QUuid> listed;
    for (const CameraDevice& device : std::as_const(m_devices)) {
        listed.insert(device.id);
        const auto known = m_storedSecrets.find(device.id);
        const QString key = CameraDevice::identifierText(device.id);
        if (!device.password.isEmpty()) {
            // Skipped when the keyring already has this password, or while the password still
            // lives in uncleaned addresses.
            if ((known != m_storedSecrets.end() && known->second == device.password) || usesPasswordInAddresses(device))
                continue;  // stored already, or stays in its addresses until they are cleaned
            // Marked stored before the answer so a second save does not write it again;
            // credentialWritten undoes the mark on failure.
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
        // Entries for devices no longer listed are removed only after a successful write.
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
    const auto held = m_unconfirmedFileSecrets.find(id);
    // The write confirms a file password only if it wrote that very secret.
    const bool fromFile = held != m_unconfirmedFileSecrets.end() && held->second.secret == secret;
    if (static_cast<CredentialStore::Outcome>(outcome) != CredentialStore::Outcome::Ok) {
        const auto known = m_storedSecrets.find(id);
        // The mark is cleared only if no later write has replaced this secret.
        if (known != m_storedSecrets.end() && known->second == secret)
            m_storedSecrets.erase(known);  // the next save tries again
        // A failure for a password still in the file and one held only in memory get separate
        // one-time warnings.
        if (fromFile)
            reportFileKeepsPasswords();
        else
            reportStoreUnavailable();
        return;
    }
    if (!fromFile)
        return;
    // Once the keyring holds the password, the list is rewritten without it, unless the file is
    // locked.
    m_unconfirmedFileSecrets.erase(held);
    if (!m_fileLocked)
        writeList();
}

void DeviceStore::reportUnreadable()
{
    // Each report is logged at most once for the store's lifetime.
    if (m_unreadableReported)
        return;
    m_unreadableReported = true;
    LogCenter::shared().warn(kCategory, QStringLiteral("系统钥匙串不可用：无法读取钥匙串中的设备密码"));
}

void DeviceStore::reportFileKeepsPasswords()
{
    if (m_fileKeepsPasswordsReported)
        return;
    m_fileKeepsPasswordsReported = true;
    LogCenter::shared().warn(kCategory, QStringLiteral("系统钥匙串不可用：密码仍保存在 devices.json 中（保持原位置），钥匙串可用后再移出"));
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
    // Emits only on a real change.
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
    // The store's time scale also stretches the test's waits.
    ConnectionTest::run(device, m_timeScale, context, std::move(done));
}
