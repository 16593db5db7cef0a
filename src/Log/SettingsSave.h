#pragma once

#include <QString>

class QSettings;

// Writes a settings object's changes to its file now. Qt writes the file whole through
// QSaveFile, so a write that fails (a full disk, a folder without write access) leaves
// the old file as it was; the failure is logged under `category` instead of the change
// being lost in silence. True when the file holds the changes. QSettings keeps the first
// error it met for its whole life: save through a fresh object each time.
bool saveSettings(QSettings& settings, const QString& category);
