/*
 * Checks option bit sets against three combination rules and keeps the last accepted set in one
 * process-wide value. apply stores a set only when problems finds nothing, and otherwise logs the
 * reasons.
 */
#include "UI/Common/PresentationOptions.h"

#include "Log/LogCenter.h"

namespace PresentationOptions {

namespace {
// Zero, no options at all, until apply first takes a set.
unsigned g_current = 0;
}

QStringList problems(unsigned options)
{
    QStringList found;
    if ((options & AutoHideDock) && (options & HideDock))
        found << QStringLiteral("hideDock 与 autoHideDock 互斥");
    if ((options & HideMenuBar) && (options & AutoHideMenuBar))
        found << QStringLiteral("hideMenuBar 与 autoHideMenuBar 互斥");
    // Example: 8 alone breaks this rule, while 10 (HideDock with HideMenuBar) passes all three.
    if ((options & HideMenuBar) && !(options & HideDock))
        found << QStringLiteral("hideMenuBar 必须与 hideDock 同用");
    return found;
}

QString rejectionMessage(unsigned options)
{
    return QStringLiteral("拒绝非法的窗口外观组合 raw=0x%1：%2")
        .arg(QString::number(options, 16), problems(options).join(QStringLiteral("；")));
}

unsigned current()
{
    return g_current;
}

bool apply(unsigned options)
{
    if (!problems(options).isEmpty()) {
        LogCenter::shared().error(QStringLiteral("全屏"), rejectionMessage(options));
        return false;
    }
    g_current = options;
    return true;
}

}  // namespace PresentationOptions
