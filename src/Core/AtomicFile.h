#pragma once

#include <QByteArray>
#include <QString>

// Writes the whole file through a temporary beside it and renames it into place, so
// readers see the old or the new contents, never a part. On failure, error (when
// given) holds the reason and the old file is untouched.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
