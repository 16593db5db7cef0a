#include "Events/EventHistoryFile.h"

#include "Core/AtomicFile.h"
#include "Core/FileAside.h"
#include "Events/EventHistoryJson.h"
#include "Log/LogCenter.h"

#include <QFile>
#include <QFileInfo>

namespace {
const QString kCategory = QStringLiteral("事件");
}

EventHistoryFile::EventHistoryFile(QString path) : m_path(std::move(path)) {}

QList<CameraEvent> EventHistoryFile::load()
{
    QFile file(m_path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        setAside(QStringLiteral("无法读取（") + file.errorString() + QStringLiteral("）"));
        return {};
    }
    const QByteArray bytes = file.readAll();
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    std::optional<QList<CameraEvent>> events = readFailed ? std::nullopt : EventHistoryJson::decode(bytes);
    if (!events) {
        setAside(QStringLiteral("内容无法解析"));
        return {};
    }
    return std::move(*events);
}

void EventHistoryFile::setAside(const QString& reason)
{
    if (const std::optional<QString> target = FileAside::moveAside(m_path, QStringLiteral("corrupt"))) {
        LogCenter::shared().error(kCategory, QStringLiteral("事件历史%1，已另存为 %2，以空历史启动")
                                                 .arg(reason, QFileInfo(*target).fileName()));
        return;
    }
    m_locked = true;
    LogCenter::shared().error(kCategory, QStringLiteral("事件历史%1，且无法移到一旁；本次运行不会覆盖它").arg(reason));
}

bool EventHistoryFile::save(const QList<CameraEvent>& events)
{
    if (m_locked)
        return false;
    QString error;
    if (!writeFileAtomically(m_path, EventHistoryJson::encode(events), &error)) {
        if (!m_failing)
            LogCenter::shared().error(kCategory, QStringLiteral("事件历史写入失败：") + error);
        m_failing = true;
        return false;
    }
    if (m_failing)
        LogCenter::shared().info(kCategory, QStringLiteral("事件历史已恢复写入"));
    m_failing = false;
    return true;
}

bool EventHistoryFile::saveFromAnyThread(const QList<CameraEvent>& events) const
{
    if (m_locked)
        return false;
    QString error;
    if (writeFileAtomically(m_path, EventHistoryJson::encode(events), &error))
        return true;
    LogCenter::shared().error(kCategory, QStringLiteral("事件历史写入失败：") + error);
    return false;
}
