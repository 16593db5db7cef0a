/*
 * Switches the default locale to Chinese (China) and installs Qt's zh_CN catalogue as a translator
 * owned by the application.
 */
#include "App/QtChinese.h"

#include "Log/LogCenter.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace QtChinese {

bool apply(QCoreApplication& app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    // The locale is set before the catalogue is tried, and it stays set even when loading fails.
    QLocale::setDefault(chinese);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The translator is parented to app, so it lives as long as the application; on failure it is
    // deleted at once instead.
    auto* translator = new QTranslator(&app);
    // "qt_zh_CN" gathers the catalogues of the Qt modules (qtbase, qtmultimedia).
    if (!translator->load(chinese, QStringLiteral("qt"), QStringLiteral("_"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        LogCenter::shared().warn(QStringLiteral("启动"),
                                 QStringLiteral("Qt 自带的中文翻译读不到（") + folder +
                                     QStringLiteral("），Qt 控件里的文字仍是英文；装上 qt6-translations-l10n 即可"));
        return false;
    }
    return true;
}

}  // namespace QtChinese
