#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class AppDelegate;
class MainView;
class TerminationSignals;

// The application: logs the command line, opens the main window (and more on request),
// and hands the quit of the application, whatever started it, to the delegate.
class VistrelApp : public QObject {
    Q_OBJECT

public:
    // arguments: the process's command line, program path first.
    explicit VistrelApp(const QStringList& arguments, QObject* parent = nullptr);
    ~VistrelApp() override;

    // "命令行参数：" + the arguments after the program path, joined by spaces; empty
    // when there are none.
    static QString argumentLine(const QStringList& arguments);

    MainView* openWindow();
    QList<MainView*> windows() const;
    AppDelegate& delegate() const { return *m_delegate; }

private:
    AppDelegate* m_delegate;
    TerminationSignals* m_signals;
    QList<QPointer<MainView>> m_windows;
};
