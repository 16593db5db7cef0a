#include "App/QtChinese.h"
#include "App/SettingsLocation.h"
#include "App/TerminationSignals.h"
#include "App/VistrelApp.h"
#include "Log/LogCenter.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char* argv[])
{
    // First of all: a signal that comes while the program starts waits for the quit path,
    // which takes it up once the event loop runs, instead of ending the run unlogged.
    TerminationSignals termination;
    // Taken before Qt removes the switches it handles itself.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QApplication app(argc, argv);
    SettingsLocation::apply();
    QtChinese::apply(app);
    int status = 0;
    {
        VistrelApp vistrel(arguments, termination);
        vistrel.openWindow();
        status = app.exec();
    }
    LogCenter::shared().flush();
    return status;
}
