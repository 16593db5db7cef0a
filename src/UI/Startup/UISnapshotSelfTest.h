#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class MainView;
class QWidget;

// An unattended tour of a main window's screens that writes one PNG of the window per
// screen (sidebar, collapsed sidebar, events, single camera, playback, analysis) so the
// layout can be inspected without a user. Logs under "UI快照". Ends with its parent.
class UISnapshotSelfTest : public QObject {
    Q_OBJECT

public:
    struct Options {
        QString folder = QStringLiteral("/tmp");
        double timeScale = 1.0;
    };

    static const QStringList& fileNames();  // "vtl-ui-1-sidebar.png" … "vtl-ui-6-analysis.png"

    UISnapshotSelfTest(MainView& window, Options options, QObject* parent = nullptr);

    // Starts the tour (its first picture comes 55 s in); done runs after the end line.
    void run(std::function<void()> done);

    // One picture of the window at its own size and pixel ratio, written atomically and
    // owner-only; every problem is logged and nothing is thrown.
    static void captureUISnapshot(QWidget& window, const QString& path);

private:
    void step(int index);

    MainView& m_window;
    Options m_options;
    std::function<void()> m_done;
};
