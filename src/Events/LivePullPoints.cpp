#include "Events/LivePullPoints.h"

#include "Core/AtomicFile.h"
#include "Log/LogCenter.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kCategory = QStringLiteral("事件");
}

LivePullPoints::LivePullPoints(QString path) : m_path(std::move(path))
{
    m_writer.setMaxThreadCount(1);
    load();
}

LivePullPoints::~LivePullPoints()
{
    waitForWrites();
}

void LivePullPoints::load()
{
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        LogCenter::shared().warn(kCategory, QStringLiteral("无法读取遗留订阅记录：") + file.errorString());
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        LogCenter::shared().warn(kCategory, QStringLiteral("遗留订阅记录已损坏，忽略：") + error.errorString());
        return;
    }
    const QJsonObject entries = document.object();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QUuid id(it.key());
        const QUrl url(it.value().toString(), QUrl::StrictMode);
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
    if (found == m_addresses.constEnd() || *found != address)
        return;
    m_addresses.remove(deviceID);
    save();
}

void LivePullPoints::save()
{
    QJsonObject entries;
    for (auto it = m_addresses.cbegin(); it != m_addresses.cend(); ++it)
        entries.insert(it.key().toString(QUuid::WithoutBraces), it.value().toString());
    const QByteArray bytes = QJsonDocument(entries).toJson(QJsonDocument::Compact);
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
