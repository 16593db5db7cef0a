#include "Core/FileAside.h"

#include <QDateTime>
#include <QFile>

namespace FileAside {

QString stamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).replace(u':', u'-');
}

std::optional<QString> moveAside(const QString& path, const QString& tag)
{
    const QString base = path + u'.' + tag + u'-' + stamp();
    QString target = base;
    for (int n = 2; QFile::exists(target); ++n)
        target = base + u'-' + QString::number(n);
    if (!QFile::rename(path, target))
        return std::nullopt;
    return target;
}

}  // namespace FileAside
