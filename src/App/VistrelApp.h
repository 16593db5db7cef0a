#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class AppDelegate;
class DataFilesReader;
class MainView;
class TerminationSignals;

// The application: logs the command line, opens the main window (and more on request)
// once its data files are read off the GUI thread, and hands the quit of the
// application, whatever started it, to the delegate.
class VistrelApp : public QObject {
    Q_OBJECT

public:
    // arguments: the process's command line, program path first. termination: taken over
    // for the quit path; it is installed before the application exists.
    VistrelApp(const QStringList& arguments, TerminationSignals& termination, QObject* parent = nullptr);
    ~VistrelApp() override;

    // "命令行参数：" + the arguments after the program path, joined by spaces; empty
    // when there are none.
    static QString argumentLine(const QStringList& arguments);

    // Reads the device list (the first time also the capability cache and the event
    // history) on a worker, then opens and shows the window.
    void openWindow();
    QList<MainView*> windows() const;
    AppDelegate& delegate() const { return *m_delegate; }

private:
    AppDelegate* m_delegate;
    TerminationSignals& m_signals;
    DataFilesReader* m_reader;
    bool m_sharedStoresAsked = false;
    bool m_sharedStoresOpen = false;
    QList<QPointer<MainView>> m_windows;
};
