#pragma once

class QSettings;

// Where the per-user settings live: the organisation and application are both
// "Vistrel", so the file is ~/.config/Vistrel/Vistrel.conf. Builds that named no
// organisation kept them under "Unknown Organization"; that file is taken over once.
namespace SettingsLocation {

// Names the application for QSettings and takes over the old file. After QApplication.
void apply();

// Copies every key of `legacy` into `current` when `current` holds none yet, then
// empties and removes the legacy file (it may hold a secret the program moves to the
// keyring). Returns whether anything was copied; on a write failure the legacy file stays.
bool adoptLegacy(QSettings& legacy, QSettings& current);

}  // namespace SettingsLocation
