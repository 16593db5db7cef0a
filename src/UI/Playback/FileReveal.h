#pragma once

#include <QString>

// Shows a file selected in the desktop's file manager
// (org.freedesktop.FileManager1.ShowItems over D-Bus), else opens its folder. Returns at
// once; the folder opens when the call fails. The path is passed as an address, never
// through a shell.
void revealFile(const QString& path);
