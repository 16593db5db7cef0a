/*
 * Keeps the four flags of WindowLook as dynamic properties on the window, read back by of and
 * written by applyTo. It also builds a one-line diagnostic from the toolbar's state, those flags,
 * system full screen and the stored presentation options.
 */
#include "UI/Common/WindowLook.h"

#include "UI/Common/PresentationOptions.h"

#include <QToolBar>
#include <QVariant>
#include <QWidget>

namespace {
// These are property names on the window. A window that never had applyTo reads each flag as
// false, because an unset property converts to false.
constexpr const char* kTitleHidden = "vtlTitleHidden";
constexpr const char* kTitlebarTransparent = "vtlTitlebarTransparent";
constexpr const char* kSeparatorNone = "vtlSeparatorNone";
constexpr const char* kFullSizeContent = "vtlFullSizeContent";

QString yesNo(bool value)
{
    return value ? QStringLiteral("是") : QStringLiteral("否");
}
}  // namespace

WindowLook WindowLook::of(const QWidget* window)
{
    WindowLook look;
    look.titleHidden = window->property(kTitleHidden).toBool();
    look.titlebarTransparent = window->property(kTitlebarTransparent).toBool();
    look.separatorNone = window->property(kSeparatorNone).toBool();
    look.fullSizeContent = window->property(kFullSizeContent).toBool();
    return look;
}

void WindowLook::applyTo(QWidget* window) const
{
    window->setProperty(kTitleHidden, titleHidden);
    window->setProperty(kTitlebarTransparent, titlebarTransparent);
    window->setProperty(kSeparatorNone, separatorNone);
    window->setProperty(kFullSizeContent, fullSizeContent);
}

QToolBar* windowToolbar(const QWidget* window)
{
    // Only direct children are searched, so a toolbar nested inside another widget is not found.
    return window->findChild<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
}

QString windowDiagnostics(const QWidget* window)
{
    const WindowLook look = WindowLook::of(window);
    const QToolBar* toolbar = windowToolbar(window);
    const unsigned options = PresentationOptions::current();
    QStringList items;
    // isHidden reports an explicit hide, not whether the toolbar is on screen. A toolbar inside a
    // hidden window still counts as showing.
    items << (!toolbar              ? QStringLiteral("工具栏=无")
              : !toolbar->isHidden() ? QStringLiteral("工具栏=仍在显示")
                                     : QStringLiteral("工具栏=已隐藏"));
    items << (look.titleHidden ? QStringLiteral("标题栏=隐藏") : QStringLiteral("标题栏=显示"));
    items << QStringLiteral("标题栏透明=") + yesNo(look.titlebarTransparent);
    items << QStringLiteral("内容铺满=") + yesNo(look.fullSizeContent);
    items << QStringLiteral("系统全屏=") + yesNo(window->isFullScreen());
    // Only the Hide bits are reported; with just AutoHide set, the bar shows as not hidden.
    items << ((options & PresentationOptions::HideMenuBar) ? QStringLiteral("菜单栏=已强制隐藏")
                                                           : QStringLiteral("菜单栏=未隐藏"));
    items << ((options & PresentationOptions::HideDock) ? QStringLiteral("Dock=已强制隐藏")
                                                        : QStringLiteral("Dock=未隐藏"));
    // The items follow a fixed prefix and are joined by a full-width semicolon, in a fixed order.
    return QStringLiteral("窗口诊断：") + items.join(QStringLiteral("；"));
}
