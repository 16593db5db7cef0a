#pragma once

#include <QByteArray>
#include <QString>

// Writes the whole file through a temporary beside it and renames it into place, so
// readers see the old or the new contents, never a part. Every write is checked and the
// temporary is synced to disk before the rename, so a full disk fails the call instead of
// leaving an empty file. On failure, error (when given) holds the reason and the old file
// is untouched. A rewrite keeps the old file's permissions; a new file gets the umask's.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The same for a file only its owner may read (mode 0600 whatever was there before). A
// link at path is replaced, never followed.
bool writePrivateFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
