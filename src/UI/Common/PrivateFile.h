#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Owner-only files in shared folders such as /tmp, safe against planted links: nothing
// here opens an existing file or follows a symbolic link. Each returns the error text,
// or nothing on success.
namespace PrivateFile {

// Creates path afresh (it must not exist) with mode 0600 and writes bytes.
std::optional<QString> createExclusive(const QString& path, const QByteArray& bytes);

// Writes bytes to a fresh 0600 file in path's folder and renames it over path, so a
// reader sees the old or the new whole file and a link at path is replaced, not followed.
std::optional<QString> replaceAtomically(const QString& path, const QByteArray& bytes);

}  // namespace PrivateFile
