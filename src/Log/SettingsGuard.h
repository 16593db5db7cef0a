#pragma once

#include <QString>

#include <memory>

class QSettings;

// QSettings reads its file blocking (a FIFO hangs it), follows links when it saves, and
// rewrites a file it could not parse from what it understood. So every QSettings of the
// program is opened through here: a settings file that is a link or no regular file,
// is larger than kMaxSettingsBytes, cannot be read or does not parse cleanly is moved
// aside ("<file>.corrupt-<stamp>", one line under category) and a fresh one is written.
namespace SettingsGuard {

inline constexpr qint64 kMaxSettingsBytes = 1024 * 1024;  // the program writes a few kilobytes

// ~/.config/<organization>/<application>.conf, as QSettings() names it; no file is read.
QString defaultPath();

// Leaves path safe for QSettings to read and write (see above). False when it is not and
// could not be moved aside: nothing may be written to it this time. Such a file is judged
// and logged once; later checks answer false at once until it changes.
bool check(const QString& path, const QString& category);

// A QSettings on path (the default file when empty) once check() passed; none otherwise.
std::unique_ptr<QSettings> open(const QString& path, const QString& category);

}  // namespace SettingsGuard
