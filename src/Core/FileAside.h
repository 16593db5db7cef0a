#pragma once

#include <QString>

#include <optional>

// Keeps a file the program cannot read for the user to inspect: renames it to
// "<path>.<tag>-<UTC stamp>" (with "-2", "-3", … when taken). The new path, or none
// when the rename failed.
namespace FileAside {

QString stamp();
std::optional<QString> moveAside(const QString& path, const QString& tag);

}  // namespace FileAside
