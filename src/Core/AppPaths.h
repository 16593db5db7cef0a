#pragma once

#include <QString>

// Where Vistrel keeps its files: the generic data folder + "/Vistrel".
// Tests point it at a temporary folder with setDataDirForTesting().
namespace AppPaths {

QString dataDir();          // created on first use
QString logsDir();          // dataDir() + "/logs"
QString filePath(const QString& name);  // dataDir() + "/" + name

void setDataDirForTesting(const QString& dir);  // empty restores the default

}  // namespace AppPaths
