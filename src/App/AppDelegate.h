#pragma once

#include <QObject>

// Stops every camera-event subscription when the application is about to quit.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // storesOpen: the shared event stores exist; before that no camera was watched yet
    // and there is nothing to stop or save.
    void applicationWillTerminate(bool storesOpen);
};
