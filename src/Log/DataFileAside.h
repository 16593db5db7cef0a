#pragma once

#include <QString>

// A data file that exists but cannot be used (not a regular file, unreadable, too large,
// undecodable) is renamed "<file>.corrupt-<stamp>" for the user to inspect, and the log
// says so under category: "<what><reason>，已另存为 <name>，<freshStart>". Where it cannot
// be renamed it stays as it is, the log says it will not be overwritten this run, and the
// result is false: the caller must then write nothing over it.
bool setDataFileAside(const QString& path, const QString& category, const QString& what, const QString& reason,
                      const QString& freshStart);
