/*
 * Writes a QSettings to disk now and turns a failure into one warning logged under the caller's
 * category.
 */
#include "Log/SettingsSave.h"

#include "Log/LogCenter.h"

#include <QSettings>

bool saveSettings(QSettings& settings, const QString& category)
{
    settings.sync();
    const QSettings::Status status = settings.status();
    if (status == QSettings::NoError)
        return true;
    // Any failing status other than FormatError is reported as the file not being writable.
    const QString reason = status == QSettings::FormatError ? QStringLiteral("文件格式无法读取")
                                                             : QStringLiteral("无法写入文件");
    LogCenter::shared().warn(category, QStringLiteral("设置未能保存（%1）：%2，原文件保持不变")
                                           .arg(settings.fileName(), reason));
    return false;
}
