/*
 * Builds a free name beside a file from its path, a tag and the current UTC time, then renames the
 * file to it; moveAside uses freeName, which uses stamp.
 */
#include "Core/FileAside.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace FileAside {

QString stamp()
{
    // ISO text with each colon turned into a dash, so the stamp holds no colon when it becomes
    // part of a file name.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).replace(u':', u'-');
}

QString freeName(const QString& path, const QString& tag)
{
    const QString base = path + u'.' + tag + u'-' + stamp();
    QString target = base;
    // A dangling link does not count as existing, so isSymLink is checked too; numbering starts at
    // 2.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + u'-' + QString::number(n);
    return target;
}

std::optional<QString> moveAside(const QString& path, const QString& tag)
{
    const QString target = freeName(path, tag);
    // rename(2) moves a link itself, never what it points to.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
        return std::nullopt;
    return target;
}

}  // namespace FileAside
