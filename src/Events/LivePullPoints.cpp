/*
 * Keeps a hash from device id to pull point address, loaded once from a JSON object file and
 * rewritten whole after each change to it. remember and forget update the hash at once and queue a
 * serialized snapshot on a one-thread pool, so the file lags the hash until waitForWrites or the
 * destructor returns.
 */
#include "Events/LivePullPoints.h"

#include "Core/AtomicFile.h"
#include "Core/GuardedFileRead.h"
#include "Log/DataFileAside.h"
#include "Log/LogCenter.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kCategory = QStringLiteral("事件");
// A few cameras' addresses take a few kilobytes; far more is no record of ours.
constexpr qint64 kMaxFileBytes = 1024 * 1024;
}

LivePullPoints::LivePullPoints(QString path) : m_path(std::move(path))
{
    m_writer.setMaxThreadCount(1);
    load();
}

LivePullPoints::~LivePullPoints()
{
    // Waits here so queued writes finish before the pool and the path go with the object.
    waitForWrites();
}

void LivePullPoints::load()
{
    const GuardedFileRead file = readFileGuarded(m_path, kMaxFileBytes, FileLinks::Refuse);
    if (file.isMissing())
        return;
    // A file that exists but failed to read gets an empty document, so it takes the same aside
    // path as unparsable bytes, with the read's own reason.
    const QJsonDocument document = file.isRead() ? QJsonDocument::fromJson(file.bytes) : QJsonDocument();
    if (!document.isObject()) {
        // Like the other data files: set aside for a look, never opened blocking, and
        // never written over where it cannot be moved.
        const QString reason = file.isRead() ? QStringLiteral("已损坏") : file.reason;
        if (!setDataFileAside(m_path, kCategory, QStringLiteral("遗留订阅记录"), reason,
                              QStringLiteral("上次运行留下的订阅不再退订")))
            m_locked = true;
        return;
    }
    const QJsonObject entries = document.object();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QUuid id(it.key());
        const QUrl url(it.value().toString(), QUrl::StrictMode);
        // Entries with a bad id, an invalid address or no host are dropped one by one; the rest
        // still load.
        if (!id.isNull() && url.isValid() && !url.host().isEmpty())
            m_addresses.insert(id, url);
    }
}

std::optional<QUrl> LivePullPoints::address(const QUuid& deviceID) const
{
    const auto found = m_addresses.constFind(deviceID);
    if (found == m_addresses.constEnd())
        return std::nullopt;
    return *found;
}

void LivePullPoints::remember(const QUuid& deviceID, const QUrl& address)
{
    m_addresses.insert(deviceID, address);
    save();
}

void LivePullPoints::forget(const QUuid& deviceID, const QUrl& address)
{
    const auto found = m_addresses.constFind(deviceID);
    // Only a matching address is removed, so forgetting an old pull point leaves a newer one
    // remembered since then in place.
    if (found == m_addresses.constEnd() || *found != address)
        return;
    m_addresses.remove(deviceID);
    save();
}

void LivePullPoints::save()
{
    if (m_locked)
        return;
    QJsonObject entries;
    for (auto it = m_addresses.cbegin(); it != m_addresses.cend(); ++it)
        entries.insert(it.key().toString(QUuid::WithoutBraces), it.value().toString());
    const QByteArray bytes = QJsonDocument(entries).toJson(QJsonDocument::Compact);
    // The bytes are captured by value: each queued write carries the whole record as it stood at
    // this change.
    m_writer.start([path = m_path, bytes] {
        QString error;
        if (!writeFileAtomically(path, bytes, &error))
            LogCenter::shared().warn(kCategory, QStringLiteral("遗留订阅记录写入失败：") + error);
    });
}

void LivePullPoints::waitForWrites()
{
    m_writer.waitForDone();
}
