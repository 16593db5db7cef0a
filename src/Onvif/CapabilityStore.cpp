/*
 * Holds the latest capability probe of each device in a map mirrored to capabilities.json. The
 * file is read once at construction, through readFile and then adopt. ensure answers from the map
 * through a zero-delay timer, or it marks the device in m_probing and starts an OnvifClient probe.
 * finishProbe then logs the result, stores it, saves the whole map and clears the mark. One shared
 * instance is created either on first use or by adoptShared.
 */
#include "Onvif/CapabilityStore.h"

#include "Core/AppPaths.h"
#include "Core/AtomicFile.h"
#include "Core/GuardedFileRead.h"
#include "Log/DataFileAside.h"
#include "Log/LogCenter.h"
#include "Core/ReferenceTime.h"
#include "Onvif/CapabilityCacheFile.h"
#include "Onvif/OnvifClient.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace {

const QString kCategory = QStringLiteral("能力");
// A probe record takes a few kilobytes; far more than any home's cameras need.
constexpr qint64 kMaxFileBytes = 32LL * 1024 * 1024;

template <typename Fn>
void deliver(QObject* context, Fn fn)
{
    // With a context, the timer drops fn if context is destroyed first. Without one, fn runs on
    // the calling thread's event loop.
    if (context)
        QTimer::singleShot(0, context, std::move(fn));
    else
        QTimer::singleShot(0, std::move(fn));
}

CapabilityStore* g_shared = nullptr;  // GUI thread only

}  // namespace

CapabilityStore& CapabilityStore::shared()
{
    // After this first creation, adoptShared returns false and changes nothing.
    if (!g_shared)
        g_shared = new CapabilityStore;  // lives as long as the process
    return *g_shared;
}

bool CapabilityStore::adoptShared(FileRead read)
{
    if (g_shared)
        return false;
    g_shared = new CapabilityStore(std::move(read));
    return true;
}

CapabilityStore::CapabilityStore(QObject* parent)
    : CapabilityStore(readFile(AppPaths::filePath(QStringLiteral("capabilities.json"))), parent)
{
}

CapabilityStore::CapabilityStore(FileRead read, QObject* parent)
    : QObject(parent), m_filePath(AppPaths::filePath(QStringLiteral("capabilities.json"))), m_now(ReferenceTime::now)
{
    adopt(std::move(read));
}

CapabilityStore::FileRead CapabilityStore::readFile(const QString& path)
{
    FileRead read;
    const GuardedFileRead file = readFileGuarded(path, kMaxFileBytes, FileLinks::Refuse);
    // A missing file is a normal first run: empty items, not locked, and nothing logged.
    if (file.isMissing())
        return read;
    const std::optional<CapabilityCacheFile::Contents> cache =
        file.isRead() ? CapabilityCacheFile::decode(file.bytes) : std::nullopt;
    if (!cache) {
        const QString reason = file.isRead() ? QStringLiteral("格式不可识别") : file.reason;
        // fileLocked is set only when the bad file could not be moved aside. save then never
        // writes, so that file stays in place.
        read.fileLocked =
            !setDataFileAside(path, kCategory, QStringLiteral("能力缓存"), reason, QStringLiteral("将重新探测"));
        return read;
    }
    // A file of another version is left on disk and the cache starts empty. The next save
    // overwrites that file.
    if (cache->version != kFileVersion) {
        LogCenter::shared().info(kCategory, QStringLiteral("能力缓存版本 ") + QString::number(cache->version)
                                                + QStringLiteral(" ≠ ") + QString::number(kFileVersion)
                                                + QStringLiteral("，将重新探测"));
        return read;
    }
    read.items = cache->items;
    return read;
}

void CapabilityStore::adopt(FileRead read)
{
    m_fileLocked = read.fileLocked;
    m_capabilities = std::move(read.items);
    if (m_capabilities.isEmpty())
        return;
    int ptz = 0;
    int events = 0;
    for (const OnvifCapabilities& record : std::as_const(m_capabilities)) {
        // A device counts for PTZ only when it has both a PTZ service and at least one
        // configuration.
        ptz += record.ptzServiceURL() && !record.ptzConfigurations.isEmpty() ? 1 : 0;
        events += record.eventsServiceURL() ? 1 : 0;
    }
    LogCenter::shared().debug(kCategory, QStringLiteral("载入能力缓存 %1 台（PTZ %2 台，事件 %3 台）")
                                             .arg(m_capabilities.size())
                                             .arg(ptz)
                                             .arg(events));
}

bool CapabilityStore::isFresh(const QUuid& deviceID) const
{
    const auto it = m_capabilities.constFind(deviceID);
    // An entry from a probe that ended in an error is never fresh, so every ensure call probes
    // that device again.
    if (it == m_capabilities.cend() || !it->error.isEmpty())
        return false;
    // Example: an entry probed 6 days ago is 518400 s old, under 604800, so it is fresh. At 7 days
    // it is not.
    return m_now() - it->probedAt < kFreshSeconds;
}

void CapabilityStore::ensure(const CameraDevice& device, bool force, QObject* context, EnsureCallback done)
{
    // done is captured by reference and moved out, so each early return must call answer once at
    // most.
    auto answer = [context, &done](std::optional<OnvifCapabilities> result) {
        deliver(context, [done = std::move(done), result = std::move(result)] { done(result); });
    };
    if (device.protocolType == CameraDevice::ProtocolType::Rtsp) {
        answer(std::nullopt);
        return;
    }
    const QUrl address(device.onvifURL, QUrl::StrictMode);
    if (device.onvifURL.isEmpty() || !address.isValid() || address.host().isEmpty()) {
        LogCenter::shared().debug(kCategory, device.displayName() + QStringLiteral(" 无有效 ONVIF 地址，跳过能力探测"));
        answer(std::nullopt);
        return;
    }
    const auto current = [this, &device]() -> std::optional<OnvifCapabilities> {
        const auto it = m_capabilities.constFind(device.id);
        return it == m_capabilities.cend() ? std::nullopt : std::optional<OnvifCapabilities>(*it);
    };
    // While a probe runs, even a forced call answers with the current entry, which may be none,
    // instead of starting a second probe.
    if ((!force && isFresh(device.id)) || m_probing.contains(device.id)) {
        answer(current());
        return;
    }

    // The mark is set before the probe starts and cleared in finishProbe, so ensure calls in
    // between return early.
    m_probing.insert(device.id);
    emit probingChanged();
    QElapsedTimer clock;
    clock.start();
    auto client = OnvifClient::create(address, device.username, device.password, OnvifCapabilities::fresh());
    // guard turns null if context is destroyed. hasContext tells that case apart from a call made
    // with no context, where done always runs.
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    // A store may go while its probe runs (only in tests: the shared one lives on).
    const QPointer<CapabilityStore> self(this);
    client->probeCapabilities(true, [self, device, clock, guard, hasContext, done = std::move(done)](
                                        OnvifCapabilities record) {
        // If the store was destroyed during the probe, the result is neither stored nor saved, but
        // done can still run.
        if (self)
            self->finishProbe(device, clock.elapsed(), record);
        if (!hasContext || guard)
            done(record);
    });
}

void CapabilityStore::finishProbe(const CameraDevice& device, qint64 elapsedMs, const OnvifCapabilities& record)
{
    LogCenter& log = LogCenter::shared();
    const QString name = device.displayName();
    const QString ms = QString::number(elapsedMs);
    if (!record.error.isEmpty()) {
        log.warn(kCategory, name + QStringLiteral(" 能力探测不完整（") + ms + QStringLiteral("ms）：") + record.error
                                + QStringLiteral("；") + record.summary());
    } else {
        log.info(kCategory, name + QStringLiteral(" 能力探测完成（") + ms + QStringLiteral("ms）：") + record.summary());
        for (const OnvifCapabilities::Service& service : record.services)
            log.debug(kCategory, QStringLiteral("  · ") + service.shortName() + QStringLiteral(" v") + service.version
                                     + QStringLiteral(" → ") + service.xaddr);
        for (const QString& topic : record.eventTopics)
            log.debug(kCategory, QStringLiteral("  · 事件主题 ") + topic);
    }
    // An error record also replaces the previous entry. Since it is never fresh, the device is
    // probed again on the next ensure.
    m_capabilities.insert(device.id, record);
    emit capabilitiesChanged();
    save();
    // The mark is cleared only after the entry is stored and saved, so a listener to
    // probingChanged already sees the new entry.
    m_probing.remove(device.id);
    emit probingChanged();
}

void CapabilityStore::save()
{
    if (m_fileLocked)
        return;
    QString error;
    const bool written = writeFileAtomically(m_filePath, CapabilityCacheFile::encode(kFileVersion, m_capabilities), &error);
    if (!written && !m_writeRetry.isFailing())  // once per streak; the retry timer tries again until it lands
        LogCenter::shared().error(kCategory, QStringLiteral("能力缓存保存失败：") + error);
    // record runs after the isFailing check above, so only the first failure of a streak is
    // logged.
    m_writeRetry.record(written);
}

void CapabilityStore::removeEntry(const QUuid& deviceID)
{
    // Nothing is emitted or saved when the device had no entry.
    if (!m_capabilities.remove(deviceID))
        return;
    emit capabilitiesChanged();
    save();
}
