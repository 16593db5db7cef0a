/*
 * Logs the coming exit and, only when the shared stores exist, stops every event subscription and
 * then flushes the pending event save.
 */
#include "App/AppDelegate.h"

#include "Events/EventMonitor.h"
#include "Events/EventStore.h"
#include "Log/LogCenter.h"

void AppDelegate::applicationWillTerminate(bool storesOpen)
{
    LogCenter::shared().info(QStringLiteral("启动"), QStringLiteral("应用即将退出，清理事件订阅…"));
    if (!storesOpen)
        return;
    EventMonitor::shared().stopAll();
    EventStore::shared().flushPendingSave();
}
