#pragma once

#include <QString>

#include <functional>

class QObject;

// Shows a file selected in the desktop's file manager
// (org.freedesktop.FileManager1.ShowItems over D-Bus), else opens its folder. Returns at
// once: the D-Bus call is never waited for. When the folder cannot be opened either, a
// warning goes to the log and `onFailed` gets the text for the screen (not called once
// `context` is gone). The path is passed as an address, never through a shell.
void revealFile(const QString& path, QObject* context, std::function<void(const QString& text)> onFailed);
