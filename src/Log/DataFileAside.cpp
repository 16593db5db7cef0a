/*
 * Tries FileAside::moveAside with a corrupt tag and logs an error either way, naming the new file
 * when the move worked; true means the path is free to be written.
 */
#include "Log/DataFileAside.h"

#include "Core/FileAside.h"
#include "Log/LogCenter.h"

#include <QFileInfo>

bool setDataFileAside(const QString& path, const QString& category, const QString& what, const QString& reason,
                      const QString& freshStart)
{
    if (const std::optional<QString> target = FileAside::moveAside(path, QStringLiteral("corrupt"))) {
        LogCenter::shared().error(category, what + reason + QStringLiteral("，已另存为 ") + QFileInfo(*target).fileName()
                                                + QStringLiteral("，") + freshStart);
        return true;
    }
    LogCenter::shared().error(category, what + reason + QStringLiteral("，且无法移到一旁；本次运行不会覆盖它"));
    return false;
}
