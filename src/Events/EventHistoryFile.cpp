/*
 * Loads and saves the event history file: it is read with a size limit and with links refused,
 * decoded through EventHistoryJson, and always written whole and atomically. A file that exists
 * but cannot be read or decoded goes to setDataFileAside, and if that move fails m_locked makes
 * every later save return false, so the file stays as found. m_failing tracks a streak of failed
 * writes, so the error is logged only when the streak starts and the recovery only once, when it
 * ends.
 */
#include "Events/EventHistoryFile.h"

#include "Core/AtomicFile.h"
#include "Core/GuardedFileRead.h"
#include "Events/EventHistoryJson.h"
#include "Log/DataFileAside.h"
#include "Log/LogCenter.h"

namespace {
const QString kCategory = QStringLiteral("事件");
// The newest thousand events take well under a megabyte; far more is no history of ours.
constexpr qint64 kMaxFileBytes = 16LL * 1024 * 1024;
}

EventHistoryFile::EventHistoryFile(QString path) : m_path(std::move(path)) {}

QList<CameraEvent> EventHistoryFile::load()
{
    const GuardedFileRead file = readFileGuarded(m_path, kMaxFileBytes, FileLinks::Refuse);
    // No file is an ordinary first start: the history is empty, nothing is set aside and saves
    // stay allowed.
    if (file.isMissing())
        return {};
    if (!file.isRead()) {
        setAside(file.reason);
        return {};
    }
    std::optional<QList<CameraEvent>> events = EventHistoryJson::decode(file.bytes);
    if (!events) {
        setAside(QStringLiteral("内容无法解析"));
        return {};
    }
    return std::move(*events);
}

EventHistoryRead EventHistoryRead::of(const QString& path)
{
    // The file object is built before loading so that a failed set-aside can mark it locked, and
    // that state travels back to the caller with the events.
    EventHistoryRead read{EventHistoryFile(path), {}};
    read.events = read.file.load();
    return read;
}

void EventHistoryFile::setAside(const QString& reason)
{
    if (!setDataFileAside(m_path, kCategory, QStringLiteral("事件历史"), reason, QStringLiteral("以空历史启动")))
        m_locked = true;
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
