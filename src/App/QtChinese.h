#pragma once

class QCoreApplication;

// Qt's own widgets (the calendar, the standard buttons and dialogs) in Simplified
// Chinese, like the rest of the program, whatever the system's locale.
namespace QtChinese {

// Makes Chinese (China) the default locale and installs Qt's zh_CN catalogue from the
// Qt translations folder; a missing catalogue is logged and the texts stay English.
// Returns whether the catalogue was installed. After QApplication.
bool apply(QCoreApplication& app);

}  // namespace QtChinese
