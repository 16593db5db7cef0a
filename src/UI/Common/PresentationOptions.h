#pragma once

#include <QString>
#include <QStringList>

// How the desktop's dock and menu bar behave while the application is in front. The
// desktop has no such switch here, so the process keeps the value itself; it is checked
// the same way and shows in the window diagnostics.
namespace PresentationOptions {

enum Option : unsigned {
    AutoHideDock = 1,
    HideDock = 2,
    AutoHideMenuBar = 4,
    HideMenuBar = 8,
};

// The combination rules an option set breaks, in a fixed order; empty when it is valid.
QStringList problems(unsigned options);
// "拒绝非法的窗口外观组合 raw=0x…：…" for an invalid set.
QString rejectionMessage(unsigned options);

unsigned current();
// Logs and refuses an invalid set; otherwise takes it. Returns whether it was taken.
bool apply(unsigned options);

}  // namespace PresentationOptions
