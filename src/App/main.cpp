#include "Log/LogCenter.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vistrel"));
    LogCenter::shared();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vistrel"));
    window.resize(1280, 800);
    window.show();
    const int status = app.exec();
    LogCenter::shared().flush();
    return status;
}
