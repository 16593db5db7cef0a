#pragma once

#include <QString>

#include <optional>

// Keeps a file the program cannot read for the user to inspect: renames it to
// "<path>.<tag>-<UTC stamp>" (with "-2", "-3", … when taken). The new path, or none
// when the rename failed.
namespace FileAside {

QString stamp();
// "<path>.<tag>-<UTC stamp>", or the first of its numbered variants that is free.
QString freeName(const QString& path, const QString& tag);
std::optional<QString> moveAside(const QString& path, const QString& tag);

}  // namespace FileAside
